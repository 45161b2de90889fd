#include "internal/platform/system/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

namespace platform::system {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string ErrnoText(int err) { return std::generic_category().message(err); }

bool ParsePid(std::string_view name, pid_t& pid) {
  if (name.empty()) return false;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return ec == std::errc() && end == name.data() + name.size() && pid > 0;
}

}  // namespace

base::Result<std::vector<pid_t>> ListProcessIds(const std::string& proc_root) {
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr) return base::Fail(base::Errorf("failed to read {}: {}", proc_root, ErrnoText(errno)));
  std::vector<pid_t> pids;
  while (const dirent* entry = ::readdir(dir)) {
    pid_t pid = 0;
    if (ParsePid(entry->d_name, pid)) pids.push_back(pid);
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::expected<std::string, ProcessNameError> ReadProcessName(pid_t pid, const std::string& proc_root) {
  std::string dir_path = proc_root + "/" + std::to_string(pid);
  int dir = ::open(dir_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    return std::unexpected(ProcessNameError{NameFailure::kNoAccess, base::Error(ErrnoText(errno))});
  }
  std::string target(4096, '\0');
  ssize_t n = ::readlinkat(dir, "exe", target.data(), target.size());
  int err = errno;
  ::close(dir);
  if (n < 0) return std::unexpected(ProcessNameError{NameFailure::kNoAccess, base::Error(ErrnoText(err))});
  target.resize(static_cast<size_t>(n));
  if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
  size_t slash = target.rfind('/');
  if (slash != std::string::npos) target.erase(0, slash + 1);
  if (target.empty()) return std::unexpected(ProcessNameError{NameFailure::kNoName, base::Error("no executable name")});
  return target;
}

}  // namespace platform::system
