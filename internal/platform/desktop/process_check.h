// The processes of a program, found by name in the process table, and
// their termination. Progress goes to the plain standard-error log.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace platform::desktop {

// Whether a process whose program is named `process_name` (ignoring case) runs.
base::Result<bool> IsProcessRunning(const std::string& process_name);

// Every such process, in process-table order; none is an empty list.
base::Result<std::vector<pid_t>> GetProcessIDs(const std::string& process_name);

// Ends the process at once; does not wait for it.
base::Status TerminateProcessByID(pid_t pid);

}  // namespace platform::desktop
