// The engine's data folder and its sub-folders on the machine-wide data
// folder. The workbench computes the same folder the same way.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace internal::utils {

// The data folder: the machine data folder, then "Tallowmere". Does not
// create it. Fails with "ProgramData environment variable not set" when no
// machine data folder can be determined.
base::Result<std::string> getAppDir();

// Creates `path` and its missing parents with mode 0755; an existing folder
// is success. Fails with "failed to create directory '<path>': <cause>".
base::Status ensureDirExists(const std::string& path);

// The data folder's sub-folder `name`, created.
base::Result<std::string> getSubDir(std::string_view name);

// A carried tool's folder ("3rdparty", then `tool`), both levels created.
base::Result<std::string> getThirdPartySubDir(std::string_view tool);

}  // namespace internal::utils
