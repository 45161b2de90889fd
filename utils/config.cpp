#include "utils/config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "utils/builtin_settings.h"

namespace utils {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string KindName(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map:
      return "a map";
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Scalar:
      return "the text \"" + node.Scalar() + "\"";
    default:
      return "nothing";
  }
}

base::Error DecodeError(const std::string& path, std::string_view expected, const YAML::Node& node) {
  return base::Errorf("failed to decode env.yaml: '{}' expected {}, got {}", path, expected, KindName(node));
}

// One settable key of a section.
struct Key {
  std::string_view name;
  std::function<base::Status(const YAML::Node& value, const std::string& path)> set;
};

Key Text(std::string_view name, std::string& field) {
  return {name, [&field](const YAML::Node& v, const std::string& path) -> base::Status {
            if (!v.IsScalar()) return base::Fail(DecodeError(path, "a text", v));
            field = v.Scalar();
            return base::Ok();
          }};
}

Key Bool(std::string_view name, bool& field) {
  return {name, [&field](const YAML::Node& v, const std::string& path) -> base::Status {
            if (v.IsScalar()) {
              const std::string s = Lower(v.Scalar());
              if (s == "true" || s == "yes" || s == "on") {
                field = true;
                return base::Ok();
              }
              if (s == "false" || s == "no" || s == "off") {
                field = false;
                return base::Ok();
              }
            }
            return base::Fail(DecodeError(path, "a bool", v));
          }};
}

base::Status DecodeMap(const YAML::Node& map, const std::string& prefix, const std::vector<Key>& keys);

Key Section(std::string_view name, std::vector<Key> keys) {
  return {name, [keys = std::move(keys)](const YAML::Node& v, const std::string& path) -> base::Status {
            if (!v.IsMap()) return base::Fail(DecodeError(path, "a map", v));
            return DecodeMap(v, path + ".", keys);
          }};
}

base::Status DecodeMap(const YAML::Node& map, const std::string& prefix, const std::vector<Key>& keys) {
  for (const auto& entry : map) {
    if (!entry.first.IsScalar()) continue;  // not a key the record can have
    const std::string key = Lower(entry.first.Scalar());
    auto it = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return Lower(k.name) == key; });
    if (it == keys.end()) continue;
    // An empty value leaves the field as it is, as a missing key does.
    if (entry.second.IsNull()) continue;
    auto set = it->set(entry.second, prefix + std::string(it->name));
    if (!set) return set;
  }
  return base::Ok();
}

}  // namespace

base::Result<AppConfig> LoadConfigFrom(std::string_view env_yaml) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(env_yaml));
  } catch (const YAML::Exception& e) {
    return base::Fail(base::Errorf("failed to parse env.yaml: {}", e.what()));
  }
  AppConfig config;
  if (root.IsNull()) return config;
  if (!root.IsMap()) return base::Fail(DecodeError("env.yaml", "a map", root));

  CognitoConfig& c = config.Cognito;
  SentryConfig& s = config.Sentry;
  const std::vector<Key> keys = {
      Text("BaseUrl", config.BaseUrl),
      Bool("Debug", config.Debug),
      Text("LogLevel", config.LogLevel),
      Section("Cognito", {Text("UserPoolId", c.UserPoolId), Text("ClientId", c.ClientId), Text("Domain", c.Domain),
                          Text("RedirectSignIn", c.RedirectSignIn), Text("RedirectSignOut", c.RedirectSignOut),
                          Text("AuthUrl", c.AuthUrl), Text("Region", c.Region)}),
      Section("Sentry", {Text("Dsn", s.DSN), Bool("Enabled", s.Enabled), Text("Environment", s.Environment),
                         Text("Version", s.Version)}),
  };
  try {
    auto decoded = DecodeMap(root, "", keys);
    if (!decoded) return base::Fail(decoded.error());
  } catch (const YAML::Exception& e) {
    return base::Fail(base::Errorf("failed to decode env.yaml: {}", e.what()));
  }
  return config;
}

base::Result<AppConfig> LoadConfig() { return LoadConfigFrom(BuiltinEnvYaml()); }

namespace {
AppConfig& SharedConfig() {
  // Never destroyed: threads still running at exit may read it.
  static AppConfig* config = new AppConfig();
  return *config;
}
}  // namespace

const AppConfig& Config() { return SharedConfig(); }

void SetConfig(AppConfig config) { SharedConfig() = std::move(config); }

int StoreConfig(base::Result<AppConfig> loaded, std::FILE* out) {
  if (!loaded) {
    std::fprintf(out, "Failed to load config: %s\n", loaded.error().What().c_str());
    std::fflush(out);
    return 1;
  }
  SetConfig(std::move(*loaded));
  return 0;
}

void InitFrom(std::string_view env_yaml) {
  if (int code = StoreConfig(LoadConfigFrom(env_yaml), stdout); code != 0) std::exit(code);
}

void Init() { InitFrom(BuiltinEnvYaml()); }

}  // namespace utils
