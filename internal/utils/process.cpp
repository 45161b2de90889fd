#include "internal/utils/process.h"

#include <fcntl.h>

namespace internal::utils {

base::Command ExecuteProcessNoWindowWithCtx(const base::Context& ctx, const std::string& program_path,
                                            const std::vector<std::string>& args) {
  base::Command command(ctx, program_path, args);
  command.SetSearchPath(true);  // only a bare name is looked up
  osApplyNoWindow(command);
  return command;
}

base::Command& osApplyNoWindow(base::Command& command, const char* null_device) {
  command.SetHideWindow(true);
  int fd = ::open(null_device, O_RDWR | O_CLOEXEC);
  if (fd < 0) return command;
  auto null = base::ProcessStream::AdoptFd(fd);
  command.SetStdin(null).SetStdout(null).SetStderr(null);
  return command;
}

}  // namespace internal::utils
