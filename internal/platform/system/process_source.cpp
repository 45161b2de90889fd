#include "internal/platform/system/process_source.h"

#include "internal/platform/system/process_table.h"

namespace platform::system {

ProcessSource SystemProcesses() {
  return {
      [] { return ListProcessIds(); },
      [](pid_t pid) -> base::Result<std::string> {
        auto name = ReadProcessName(pid);
        if (!name) return base::Fail(name.error().error);
        return *name;
      },
      [](pid_t pid) { return TcpConnectionsOf(pid); },
  };
}

}  // namespace platform::system
