// What ties an application together: its executable path, its app name
// (the file name without a trailing ".exe") and its process name (on
// Linux the app name itself: what a process list shows for the program).
#pragma once

#include <string>

#include "base/error.h"

namespace platform::desktop {

// The path must name an existing regular file that we may execute.
base::Status ValidateProgramName(const std::string& path);

// The path's last element without a trailing ".exe" in any letter case;
// the program check's error unchanged.
base::Result<std::string> GetAppName(const std::string& path);

// The name that the program's processes carry.
inline std::string ProcessNameOf(const std::string& app_name) { return app_name; }

// ASCII lower case, for the comparisons that ignore case.
std::string LowerAscii(std::string text);

}  // namespace platform::desktop
