#include "internal/platform/system/process_source.h"

#include "base/strings.h"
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

base::Result<std::vector<Process>> FindProcessesByName(const ProcessSource& source,
                                                       const std::vector<std::string>& fragments) {
  auto pids = source.list();
  if (!pids) return base::Fail(pids.error());
  std::vector<std::string> lowered;
  for (const auto& f : fragments) lowered.push_back(base::LowerAscii(f));
  std::vector<Process> out;
  for (pid_t pid : *pids) {
    auto name = source.name(pid);
    if (!name) continue;
    const std::string lower = base::LowerAscii(*name);
    for (const auto& f : lowered) {
      if (lower.find(f) != std::string::npos) {
        out.push_back({pid, *name});
        break;
      }
    }
  }
  return out;
}

}  // namespace platform::system
