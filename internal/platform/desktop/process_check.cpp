#include "internal/platform/desktop/process_check.h"

#include <fmt/ranges.h>

#include "internal/platform/desktop/app_identity.h"
#include "internal/platform/desktop/std_log.h"
#include "internal/platform/system/process_control.h"
#include "internal/platform/system/process_table.h"

namespace platform::desktop {
namespace {

enum class Examined { kSkipped, kOther, kMatch };

// One process of the table against the wanted name; `who` names the
// caller in the log lines.
Examined Examine(const char* who, pid_t pid, const std::string& wanted_lower) {
  auto name = system::ReadProcessName(pid);
  if (!name) {
    if (name.error().failure == system::NameFailure::kNoAccess) {
      StdLogf("[DEBUG] {}: Cannot access process PID {}, skipping", who, pid);
    } else {
      StdLogf("[DEBUG] {}: Failed to get module base name for PID {}: {}", who, pid, name.error().error.What());
    }
    return Examined::kSkipped;
  }
  return LowerAscii(*name) == wanted_lower ? Examined::kMatch : Examined::kOther;
}

}  // namespace

base::Result<bool> IsProcessRunning(const std::string& process_name) {
  StdLogf("[DEBUG] isProcessRunning: Checking if process '{}' is running", process_name);
  auto pids = system::ListProcessIds();
  if (!pids) {
    StdLogf("[ERROR] isProcessRunning: Failed to enumerate processes: {}", pids.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] isProcessRunning: Failed to enumerate processes: ", pids.error()));
  }
  StdLogf("[DEBUG] isProcessRunning: Found {} processes to check", pids->size());
  std::string wanted = LowerAscii(process_name);
  for (pid_t pid : *pids) {
    if (Examine("isProcessRunning", pid, wanted) != Examined::kMatch) continue;
    StdLogf("[INFO] isProcessRunning: Found matching process '{}' with PID {}", process_name, pid);
    return true;
  }
  StdLogf("[INFO] isProcessRunning: Process '{}' was not found running", process_name);
  return false;
}

base::Result<std::vector<pid_t>> GetProcessIDs(const std::string& process_name) {
  StdLogf("[DEBUG] getProcessIDs: Searching for all instances of process '{}'", process_name);
  auto pids = system::ListProcessIds();
  if (!pids) {
    StdLogf("[ERROR] getProcessIDs: Failed to enumerate processes: {}", pids.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] getProcessIDs: Failed to enumerate processes: ", pids.error()));
  }
  StdLogf("[DEBUG] getProcessIDs: Examining {} processes", pids->size());
  std::string wanted = LowerAscii(process_name);
  std::vector<pid_t> found;
  for (pid_t pid : *pids) {
    if (Examine("getProcessIDs", pid, wanted) != Examined::kMatch) continue;
    StdLogf("[DEBUG] getProcessIDs: Found matching process instance with PID {}", pid);
    found.push_back(pid);
  }
  if (found.empty()) {
    StdLogf("[INFO] getProcessIDs: No instances of process '{}' were found", process_name);
  } else {
    StdLogf("[INFO] getProcessIDs: Found {} instance(s) of process '{}'. PIDs: [{}]", found.size(), process_name,
            fmt::join(found, " "));
  }
  return found;
}

base::Status TerminateProcessByID(pid_t pid) {
  StdLogf("[INFO] terminateProcess: Attempting to terminate process with PID {}", pid);
  auto handle = system::ProcessHandle::Open(pid);
  if (!handle) {
    StdLogf("[ERROR] terminateProcess: Failed to get handle for PID {}: {}", pid, handle.error().What());
    return base::Fail(base::Wrapf(handle.error(), "[ERROR] terminateProcess: Failed to get handle for PID {}: ", pid));
  }
  base::Status result = handle->Kill();
  if (!result) {
    StdLogf("[ERROR] terminateProcess: Failed to terminate PID {}: {}", pid, result.error().What());
    result = base::Fail(base::Wrapf(result.error(), "[ERROR] terminateProcess: Failed to terminate PID {}: ", pid));
  } else {
    StdLogf("[INFO] terminateProcess: Successfully terminated process with PID {}", pid);
  }
  if (auto closed = handle->Close(); !closed) {
    StdLogf("[WARNING] terminateProcess: Failed to close handle for PID {}: {}", pid, closed.error().What());
  } else {
    StdLogf("[DEBUG] terminateProcess: Successfully closed handle for PID {}", pid);
  }
  return result;
}

}  // namespace platform::desktop
