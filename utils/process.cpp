#include "utils/process.h"

#include <utility>

namespace utils {

base::Command ExecuteProcess(const std::string& path, bool new_console, bool hidden, bool new_process_group,
                             std::vector<std::string> args) {
  base::Command cmd(path, std::move(args));
  cmd.SetStdin(base::ProcessStream::Null());
  if (new_console) {
    cmd.SetStdout(base::ProcessStream::Inherit());
    cmd.SetStderr(base::ProcessStream::Inherit());
  } else {
    cmd.SetStdout(base::ProcessStream::Null());
    cmd.SetStderr(base::ProcessStream::Null());
  }
  cmd.SetHideWindow(hidden);
  cmd.SetNewProcessGroup(new_process_group);
  return cmd;
}

}  // namespace utils
