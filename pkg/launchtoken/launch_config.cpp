#include "pkg/launchtoken/launch_config.h"

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace launchtoken {

std::string ToJson(const LaunchConfig& config) {
  // nlohmann::json keeps object members sorted by key.
  nlohmann::json j = {
      {"access-token", config.AccessToken},
      {"adb-path", config.AdbPath},
      {"base-url", config.BaseURL},
      {"cognito-client-id", config.CognitoClientID},
      {"cognito-domain", config.CognitoDomain},
      {"refresh-token", config.RefreshToken},
      {"tesseract_path", config.TesseractPath},
  };
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

base::Result<LaunchConfig> DecodeLaunchConfig(std::string_view json_text) {
  auto doc = base::json::Parse(json_text);
  if (!doc) return base::Fail(doc.error());
  LaunchConfig config;
  base::json::RecordReader reader("LaunchConfig");
  reader.Text("adb-path", &config.AdbPath)
      .Text("tesseract_path", &config.TesseractPath)
      .Text("access-token", &config.AccessToken)
      .Text("refresh-token", &config.RefreshToken)
      .Text("base-url", &config.BaseURL)
      .Text("cognito-domain", &config.CognitoDomain)
      .Text("cognito-client-id", &config.CognitoClientID);
  if (auto st = reader.Read(*doc); !st) return base::Fail(st.error());
  return config;
}

}  // namespace launchtoken
