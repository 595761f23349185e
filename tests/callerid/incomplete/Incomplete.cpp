// A device library that lacks CIDR_PlayLine: the desk must not use it.
#include "pos_cidr.h"

extern "C" {

CIDR_EXPORT const cidr_char* CIDR_CALL CIDR_Info(void)
{
    static const char16_t text[] = u"Incomplete device\n\nLines: 2";
    return reinterpret_cast<const cidr_char*>(text);
}

CIDR_EXPORT void CIDR_CALL CIDR_RegisterEvent(CIDR_EventProc, int32_t) {}

CIDR_EXPORT void CIDR_CALL CIDR_SaveLine(int32_t, const cidr_char*, const cidr_char*) {}

} // extern "C"
