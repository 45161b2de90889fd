#include "tests/e2e/census.h"

#include <dirent.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/testing/files.h"

namespace e2e {

namespace {

// Entries of a /proc folder, "." and ".." left out.
int CountEntries(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

// The parent of process `pid` from /proc/<pid>/stat; -1 when it is gone.
long ParentOf(const std::string& pid) {
  const std::string stat = base::testing::ReadFile("/proc/" + pid + "/stat");
  // The name may hold blanks and brackets: the fields follow the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long ppid = -1;
  fields >> state >> ppid;
  return ppid;
}

int CountChildren() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return -1;
  const long self = ::getpid();
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    if (ParentOf(entry->d_name) == self) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

std::string Census::String() const {
  return fmt::format("{} threads, {} child processes, {} descriptors", threads, children, descriptors);
}

Census TakeCensus() {
  Census census;
  census.threads = CountEntries("/proc/self/task");
  census.children = CountChildren();
  // Less the one that reads the folder.
  census.descriptors = CountEntries("/proc/self/fd") - 1;
  return census;
}

Census WaitForCensus(const Census& baseline, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Census now = TakeCensus();
    const bool settled =
        now.threads <= baseline.threads && now.children <= baseline.children && now.descriptors <= baseline.descriptors;
    if (settled || std::chrono::steady_clock::now() >= until) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

::testing::AssertionResult BackTo(const Census& baseline, std::chrono::milliseconds timeout) {
  const Census now = WaitForCensus(baseline, timeout);
  if (now.threads <= baseline.threads && now.children <= baseline.children && now.descriptors <= baseline.descriptors) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "now " << now.String() << "; after warm-up " << baseline.String();
}

}  // namespace e2e
