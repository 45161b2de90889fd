// The inspector's command line and launch configuration: the sealed token
// from the workbench (on standard input when the option's value is "-"), or
// in development set-up a configuration from environment variables.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/utils/logger.h"
#include "pkg/launchtoken/launch_config.h"
#include "pkg/launchtoken/token.h"

namespace inspector {

using launchtoken::LaunchConfig;

// The development switch: exactly "1" turns the set-up on.
inline constexpr char kDevelopmentVariable[] = "SCOUTLET_DEV";
inline constexpr char kDevAdbPathVariable[] = "SCOUTLET_ADB_PATH";
inline constexpr char kDevTesseractPathVariable[] = "SCOUTLET_TESSERACT_PATH";
inline constexpr char kDevAccessTokenVariable[] = "SCOUTLET_ACCESS_TOKEN";
inline constexpr char kDevRefreshTokenVariable[] = "SCOUTLET_REFRESH_TOKEN";
inline constexpr char kDevBaseUrlVariable[] = "SCOUTLET_BASE_URL";
inline constexpr char kDevCognitoDomainVariable[] = "SCOUTLET_COGNITO_DOMAIN";
inline constexpr char kDevCognitoClientIdVariable[] = "SCOUTLET_COGNITO_CLIENT_ID";

struct CommandLine {
  std::string config_token;
};

// Parses the arguments after the program name. A help request or a
// malformed line gives the exit code (0 or 2) after the usage text on `err`.
struct ParsedCommandLine {
  std::optional<CommandLine> line;
  int exit_code = 0;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::FILE* err = stderr);

// "-": the token is read from `in` (the workbench writes it there and
// closes the pipe), so it never shows on a command line.
base::Result<std::string> ResolveToken(const std::string& option_value, std::FILE* in = stdin);

bool isDevelopmentMode();
LaunchConfig setupDevelopmentConfig(const internal::utils::Logger& logger);
std::string findAdbPath(const internal::utils::Logger& logger);
std::string findTesseractPath(const internal::utils::Logger& logger);
std::string getDevelopmentBaseUrl(const internal::utils::Logger& logger);

base::Result<LaunchConfig> decryptConfigToken(const std::string& token, launchtoken::Key key = launchtoken::BuildKey());
base::Result<LaunchConfig> parseConfig(const std::string& token, const internal::utils::Logger& logger,
                                       launchtoken::Key key = launchtoken::BuildKey());

}  // namespace inspector
