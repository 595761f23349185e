// Sources this build does not have yet: the library falls back to the simulator and says so.
#include "Source.h"

namespace cidrsim {

std::unique_ptr<Source> makeNcidSource(const Config&) { return nullptr; }

} // namespace cidrsim
