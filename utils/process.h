// Child programs the workbench starts: the updater, its version query and
// the inspector.
#pragma once

#include <string>
#include <vector>

#include "base/process.h"

namespace utils {

// Builds (does not start) `path` with exactly `args`. Linux has no console
// windows, so the creation settings map to what fits here:
//   new_console:       the child writes to the workbench's own standard
//                      output and error (standard input stays the null device);
//   hidden:            recorded as the intent to hide the child's window;
//   new_process_group: the child leads a process group of its own (setpgid),
//                      so the workbench's terminal signals do not reach it.
// The settings combine. Without new_console every standard stream is the null
// device unless the caller points it elsewhere before starting (the version
// query captures standard output).
base::Command ExecuteProcess(const std::string& path, bool new_console, bool hidden, bool new_process_group,
                             std::vector<std::string> args);

}  // namespace utils
