#include "services/app.h"

#include "utils/builtin_settings.h"

namespace services {

std::string App::GetCurrentVersion() const { return std::string(utils::ProgramVersion()); }

}  // namespace services
