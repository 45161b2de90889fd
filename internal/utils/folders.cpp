#include "internal/utils/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/product.h"
#include "internal/platform/system/known_folders.h"

namespace internal::utils {
namespace {

std::string Join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

base::Error MkdirError(const std::string& path, int err) {
  return base::Errorf("mkdir {}: {}", path, std::generic_category().message(err));
}

// mkdir -p with mode 0755 for every level it creates.
base::Status MakeDirs(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Ok();
    return base::Fail(MkdirError(path, ENOTDIR));
  }
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') end--;
  size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
  while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/') slash--;
  if (slash != std::string::npos && slash > 0) {
    auto parent = MakeDirs(path.substr(0, slash));
    if (!parent) return parent;
  }
  if (::mkdir(path.c_str(), 0755) != 0) {
    const int err = errno;
    // Another process may have created it meanwhile.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return base::Ok();
    return base::Fail(MkdirError(path, err));
  }
  return base::Ok();
}

}  // namespace

base::Result<std::string> getAppDir() {
  auto base_dir = platform::system::MachineDataDir();
  if (!base_dir) return base::Fail("ProgramData environment variable not set");
  return Join(*base_dir, base::product::kDataFolder);
}

base::Status ensureDirExists(const std::string& path) {
  auto made = MakeDirs(path);
  if (!made) return base::Fail(base::Wrapf(made.error(), "failed to create directory '{}': ", path));
  return base::Ok();
}

base::Result<std::string> getSubDir(std::string_view name) {
  auto app_dir = getAppDir();
  if (!app_dir) return base::Fail(app_dir.error());
  std::string dir = Join(*app_dir, name);
  auto made = ensureDirExists(dir);
  if (!made) return base::Fail(made.error());
  return dir;
}

base::Result<std::string> getThirdPartySubDir(std::string_view tool) {
  auto tools = getSubDir(base::product::kToolsFolder);
  if (!tools) return base::Fail(tools.error());
  std::string dir = Join(*tools, tool);
  auto made = ensureDirExists(dir);
  if (!made) return base::Fail(made.error());
  return dir;
}

}  // namespace internal::utils
