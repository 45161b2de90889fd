// The workbench's data folder ("Tallowmere" under the machine data folder,
// computed by the engine's rules) and the image picker's start folder.
#pragma once

#include <string>

#include "base/error.h"
#include "internal/utils/folders.h"

namespace utils {

// The data folder; "ProgramData environment variable not set" when no
// machine data folder can be determined. Not created.
using internal::utils::getAppDir;
// mkdir -p with mode 0755; "failed to create directory '%s': %w".
using internal::utils::ensureDirExists;
// getAppDir joined with the name, created.
using internal::utils::getSubDir;

// As ensureDirExists, but the last level is for the user alone (0700), also
// when it already exists: the workbench's log records carry user data.
base::Status ensurePrivateDirExists(const std::string& path);

// The image picker's start folder: "$HOME/Downloads", or the value of HOME
// itself (possibly empty) when that folder does not exist. Any other failure
// to examine the folder still answers the "Downloads" path.
std::string getImageDirectory();

}  // namespace utils
