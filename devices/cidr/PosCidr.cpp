// The four entry points of the caller-ID simulator, as every device library exports them.
#include "Simulator.h"

#include <string>

extern "C" {

CIDR_EXPORT const cidr_char* CIDR_CALL CIDR_Info(void) { return cidrsim::Simulator::instance().info(); }

CIDR_EXPORT void CIDR_CALL CIDR_RegisterEvent(CIDR_EventProc proc, int32_t /*mode: always 5*/)
{
    cidrsim::Simulator::instance().registerEvent(proc);
}

CIDR_EXPORT void CIDR_CALL CIDR_SaveLine(int32_t line, const cidr_char* file, const cidr_char* /*extra*/)
{
    std::u16string name;
    if (file)
        name = reinterpret_cast<const char16_t*>(file);
    cidrsim::Simulator::instance().saveLine(line, name);
}

CIDR_EXPORT int32_t CIDR_CALL CIDR_PlayLine(int32_t line) { return cidrsim::Simulator::instance().playLine(line); }

} // extern "C"
