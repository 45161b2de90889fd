#include "utils/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace utils {
namespace {

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

base::Error MkdirFailure(const std::string& path, int err) {
  return base::Wrapf(base::Errorf("mkdir {}: {}", path, std::generic_category().message(err)),
                     "failed to create directory '{}': ", path);
}

}  // namespace

base::Status ensurePrivateDirExists(const std::string& path) {
  if (path.empty()) return base::Fail(MkdirFailure(path, ENOENT));
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (auto slash = trimmed.rfind('/'); slash != std::string::npos && slash > 0) {
    auto parent = ensureDirExists(trimmed.substr(0, slash));
    if (!parent) return parent;
  }
  if (::mkdir(trimmed.c_str(), 0700) == 0) return base::Ok();
  const int err = errno;
  struct stat st{};
  if (err != EEXIST || ::stat(trimmed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return base::Fail(MkdirFailure(trimmed, err == EEXIST ? ENOTDIR : err));
  }
  // An older folder (or one another part of the program made first) is
  // narrowed; one that is not ours stays as it is and still serves.
  if ((st.st_mode & 077) != 0) (void)::chmod(trimmed.c_str(), st.st_mode & 0700);
  return base::Ok();
}

std::string getImageDirectory() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env ? home_env : "";
  std::string downloads = Join(home, "Downloads");
  struct stat st{};
  if (::stat(downloads.c_str(), &st) != 0 && errno == ENOENT) return home;
  return downloads;
}

}  // namespace utils
