#include "internal/utils/build_info.h"

// Generated at build time into the build tree (cmake/buildinfo.cmake).
#include "buildinfo.h"

namespace internal::utils {

std::string_view BuildRevision() { return BRINDLE_BUILD_REVISION; }
std::string_view BuildTime() { return BRINDLE_BUILD_TIME; }
bool BuildModified() { return BRINDLE_BUILD_MODIFIED != 0; }
std::string_view ProgramVersion() { return BRINDLE_PROGRAM_VERSION; }

}  // namespace internal::utils
