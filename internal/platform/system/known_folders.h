// The operating system's well-known folders. The programs were designed
// around Windows' environment variables (ProgramData, APPDATA, TMP); when
// one is set it still wins, so a test or a user can redirect every folder,
// and otherwise the Linux equivalents (XDG base directories) stand in.
#pragma once

#include <string>

#include "base/error.h"

namespace platform::system {

// The machine-wide data folder: `ProgramData` when set and not empty, else
// `$XDG_DATA_HOME`, else `$HOME/.local/share`.
base::Result<std::string> MachineDataDir();

// The user's roaming data folder: `APPDATA` when set and not empty, else
// `$XDG_CONFIG_HOME`, else `$HOME/.config`.
base::Result<std::string> RoamingDataDir();

// The temporary folder: `TMPDIR` when set and not empty, else "/tmp".
base::Result<std::string> TempDir();

}  // namespace platform::system
