#include "internal/platform/system/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "base/strings.h"
#include "internal/platform/system/known_folders.h"

namespace platform::system {
namespace {

// Registry files are small; anything larger is not one of ours.
constexpr size_t kMaxFileBytes = 1 << 20;

}  // namespace

base::Result<std::string> RegistryFile(RegistryHive hive) {
  if (hive == RegistryHive::kCurrentUser) {
    auto dir = RoamingDataDir();
    if (!dir) return base::Fail(dir.error());
    return *dir + "/registry.json";
  }
  const char* program_data = std::getenv("ProgramData");
  if (program_data != nullptr && *program_data != '\0') return std::string(program_data) + "/registry.json";
  return std::string("/etc/xdg/registry.json");
}

base::Result<RegistryKey> RegistryKey::Open(RegistryHive hive, std::string_view path) {
  auto file = RegistryFile(hive);
  if (!file) return base::Fail(file.error());
  return OpenIn(*file, path);
}

base::Result<RegistryKey> RegistryKey::OpenIn(const std::string& file, std::string_view path) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Fail(fmt::format("open {}: {}", file, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > kMaxFileBytes)
    return base::Fail(fmt::format("{}: larger than {} bytes", file, kMaxFileBytes));
  auto doc = base::json::Parse(text.str());
  if (!doc) return base::Fail(base::Error::Wrap(file + ": ", doc.error()));
  if (doc->kind != base::json::Node::Kind::kObject) return base::Fail(fmt::format("{}: not a JSON object", file));
  const std::string wanted = base::LowerAscii(path);
  const base::json::Node* found = nullptr;
  for (const auto& [key, value] : doc->members) {
    if (base::LowerAscii(key) == wanted) found = &value;  // a later duplicate wins
  }
  if (found == nullptr || found->kind != base::json::Node::Kind::kObject) {
    return base::Fail(fmt::format("{}: the system cannot find the key {}", file, path));
  }
  RegistryKey key;
  for (const auto& [name, value] : found->members) {
    const bool is_text = value.kind == base::json::Node::Kind::kString;
    key.values_[base::LowerAscii(name)] = Entry{is_text ? value.text : std::string(), is_text};
  }
  return key;
}

base::Result<std::string> RegistryKey::GetStringValue(std::string_view name) const {
  auto it = values_.find(base::LowerAscii(name));
  if (it == values_.end()) return base::Fail(fmt::format("the system cannot find the value {}", name));
  if (!it->second.is_text) return base::Fail(fmt::format("value {} is not text", name));
  return it->second.value;
}

}  // namespace platform::system
