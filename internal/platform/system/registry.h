// The few registry values the programs read, kept where Linux keeps such
// settings: a small JSON file per user and one for the machine, each an
// object of key paths holding objects of named text values:
//   {"Software\\Tallowmere": {"InstallPath": "/opt/tallowmere"}}
// Current user: <roaming data folder>/registry.json
//   (APPDATA, else $XDG_CONFIG_HOME, else ~/.config).
// Local machine: $ProgramData/registry.json when ProgramData is set, else
//   /etc/xdg/registry.json.
// The files are read on every open, so an installer's change is seen at once.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::system {

enum class RegistryHive { kCurrentUser, kLocalMachine };

// Where a hive's file lies.
base::Result<std::string> RegistryFile(RegistryHive hive);

// An opened key: a snapshot of its values.
class RegistryKey {
 public:
  // Fails when the hive's file is missing or unreadable or not such an
  // object, or holds no such key (key paths compare regardless of case, as
  // the registry's do).
  static base::Result<RegistryKey> Open(RegistryHive hive, std::string_view path);
  // The same, from an explicit file (tests).
  static base::Result<RegistryKey> OpenIn(const std::string& file, std::string_view path);

  // A text value; fails when absent or not text. Names compare regardless of case.
  base::Result<std::string> GetStringValue(std::string_view name) const;

 private:
  struct Entry {
    std::string value;
    bool is_text = false;
  };
  std::map<std::string, Entry> values_;  // keyed by lower-case name
};

}  // namespace platform::system
