#include "internal/platform/system/known_folders.h"

#include <cstdlib>
#include <optional>

namespace platform::system {
namespace {

// An unset and an empty variable mean the same: "not configured".
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

base::Result<std::string> MachineDataDir() {
  if (auto v = Env("ProgramData")) return *v;
  if (auto v = Env("XDG_DATA_HOME")) return *v;
  if (auto home = Env("HOME")) return *home + "/.local/share";
  return base::Fail("neither ProgramData, $XDG_DATA_HOME nor $HOME are defined");
}

base::Result<std::string> RoamingDataDir() {
  if (auto v = Env("APPDATA")) return *v;
  if (auto v = Env("XDG_CONFIG_HOME")) return *v;
  if (auto home = Env("HOME")) return *home + "/.config";
  return base::Fail("neither APPDATA, $XDG_CONFIG_HOME nor $HOME are defined");
}

base::Result<std::string> TempDir() {
  if (auto v = Env("TMPDIR")) return *v;
  return std::string("/tmp");
}

}  // namespace platform::system
