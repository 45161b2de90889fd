// The workbench's settings record, read once at start from the built-in
// "env.yaml" and never written afterwards. Keys match without regard to
// letter case; a missing key leaves its field empty, false or zero; keys the
// record lacks are ignored.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace utils {

// The identity provider.
struct CognitoConfig {
  std::string UserPoolId;
  std::string ClientId;
  std::string Domain;
  std::string RedirectSignIn;
  std::string RedirectSignOut;
  std::string AuthUrl;
  std::string Region;
};

// Error reporting.
struct SentryConfig {
  std::string DSN;  // key "Dsn"
  bool Enabled = false;
  std::string Environment;
  std::string Version;
};

struct AppConfig {
  std::string BaseUrl;  // host of the REST API, without scheme
  bool Debug = false;
  std::string LogLevel;
  CognitoConfig Cognito;
  SentryConfig Sentry;
};

// Decodes settings text. Errors: "failed to parse env.yaml: ..." when the
// YAML cannot be parsed, "failed to decode env.yaml: ..." when a value does
// not fit its field (a section that is not a map, a bool that is not one).
base::Result<AppConfig> LoadConfigFrom(std::string_view env_yaml);

// The built-in env.yaml, decoded.
base::Result<AppConfig> LoadConfig();

// The process's settings; empty until Init has stored them.
const AppConfig& Config();
// Replaces the process's settings; only start-up (and tests) call it, before
// any other thread reads them.
void SetConfig(AppConfig config);

// Stores `loaded` as the process's settings and answers 0; for an error,
// prints "Failed to load config: <error>" on `out` and answers the exit
// code 1.
int StoreConfig(base::Result<AppConfig> loaded, std::FILE* out);

// Init of the workbench's utils: LoadConfig, then StoreConfig with standard
// output; a failure ends the process with exit code 1. InitFrom does the
// same with other settings text.
void Init();
void InitFrom(std::string_view env_yaml);

}  // namespace utils
