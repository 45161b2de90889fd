/*
 * Turns the program's arguments into a LaunchConfig. ParseCommandLine extracts the option's text,
 * ResolveToken replaces a "-" by the content of a stream, and parseConfig opens the resulting
 * token with a key. When the development switch is on, parseConfig ignores the token and gathers
 * the values from environment variables and a search for programs on disk. Nothing is kept between
 * calls, and the environment is read anew each time. Failures come back as an exit code or a
 * base::Result.
 */
#include "inspector/launch.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "base/strings.h"

namespace inspector {
namespace {

constexpr char kUsage[] =
    "Usage of Scoutlet:\n"
    "  -config-token string\n"
    "    \tsealed launch configuration from the workbench (\"-\": read it from standard input)\n";

// Unset and set-but-empty look the same to callers, so the empty string can stand for "not given".
// The null check is needed because a std::string must not be built from a null pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string Join(const std::string& dir, const std::string& sub) {
  return (std::filesystem::path(dir) / sub).lexically_normal().string();
}

// The order of the candidates is their priority: the first one that exists wins. The fallback is
// returned without a test, so a result does not prove that the program is there.
std::string FindProgram(const std::vector<std::string>& candidates, const std::string& fallback, const char* what,
                        const internal::utils::Logger& logger) {
  for (std::string candidate : candidates) {
    // An override variable that is not set arrives here as an empty string and must not end the
    // search.
    if (candidate.empty()) continue;
    // Decided at run time from the OS variable: with "Windows_NT", "C:/t/adb" becomes
    // "C:/t/adb.exe".
    if (base::LowerAscii(Env("OS")).find("windows") != std::string::npos && !candidate.ends_with(".exe"))
      candidate += ".exe";
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0) {
      logger.Info(fmt::format("Found {} program", what), {{"path", candidate}});
      return candidate;
    }
  }
  logger.Warn(fmt::format("No {} program found, using {}", what, fallback));
  return fallback;
}

std::string EnvOr(const char* name, const char* fallback) {
  std::string v = Env(name);
  return v.empty() ? fallback : v;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::FILE* err) {
  CommandLine line;
  const auto fail = [&](const std::string& complaint) {
    std::fprintf(err, "%s\n%s", complaint.c_str(), kUsage);
    return ParsedCommandLine{std::nullopt, 2};
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // A lone "-" ends the options too. The length test also makes reading a[1] below valid.
    if (a.size() < 2 || a[0] != '-') break;  // the first non-option ends the options
    if (a == "--") break;
    std::string_view name = a.substr(a[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail(fmt::format("bad flag syntax: {}", a));
    std::optional<std::string> value;
    // Split at the first "=", so "config-token=TOK=EN" gives the value "TOK=EN". The value is cut
    // out before the name shrinks, because eq counts from the start of the uncut name.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    // No line together with code 0 tells the caller to end without an error.
    if (name == "h" || name == "help") {
      std::fputs(kUsage, err);
      return {std::nullopt, 0};
    }
    if (name != "config-token") return fail(fmt::format("flag provided but not defined: -{}", name));
    if (!value) {
      // The next argument is taken whatever it looks like, so "-config-token -" yields "-". The
      // increment keeps the loop from parsing it again as an option.
      if (i + 1 >= args.size()) return fail("flag needs an argument: -config-token");
      value = args[++i];
    }
    // A repeated option overwrites the earlier value.
    line.config_token = *value;
  }
  return {line, 0};
}

// Any value other than "-" is returned without touching the stream. Otherwise the read goes on to
// the end of the stream, so it waits until the writer closes its end.
base::Result<std::string> ResolveToken(const std::string& option_value, std::FILE* in) {
  if (option_value != "-") return option_value;
  std::string token;
  char buf[4096];
  size_t n = 0;
  // A token is a few hundred bytes; anything far larger is not one.
  constexpr size_t kMax = 1 << 20;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    token.append(buf, n);
    // Checked after each block, so memory use stays within kMax plus one buffer.
    if (token.size() > kMax) return base::Fail("config token on standard input is too large");
  }
  // fread returns 0 both at the end and on an error; without this test a token cut short would
  // pass as complete.
  if (std::ferror(in)) return base::Fail("cannot read the config token from standard input");
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

bool isDevelopmentMode() { return Env(kDevelopmentVariable) == "1"; }

std::string findAdbPath(const internal::utils::Logger& logger) {
  // An override that names a missing path is not an error: the search goes on with the next place.
  return FindProgram(
      {
          Env(kDevAdbPathVariable),
          Join(Env("ANDROID_HOME"), "platform-tools/adb"),
          Join(Env("ProgramData"), "Tallowmere/3rdparty/platform-tools/adb"),
          "/usr/lib/android-sdk/platform-tools/adb",
          "/usr/bin/adb",
          "/usr/local/bin/adb",
          "/opt/android-sdk/platform-tools/adb",
          "/snap/bin/adb",
          "adb",
      },
      "adb", "ADB", logger);
}

std::string findTesseractPath(const internal::utils::Logger& logger) {
  return FindProgram(
      {
          Env(kDevTesseractPathVariable),
          "/usr/bin/tesseract",
          "/usr/local/bin/tesseract",
          "/opt/tesseract/bin/tesseract",
          "/usr/lib/tesseract-ocr/tesseract",
          "/opt/local/bin/tesseract",
          "/snap/bin/tesseract",
          "/opt/homebrew/bin/tesseract",
      },
      "tesseract", "OCR", logger);
}

std::string getDevelopmentBaseUrl(const internal::utils::Logger& logger) {
  std::string url = Env(kDevBaseUrlVariable);
  if (!url.empty()) {
    logger.Info("Using the development base address", {{"url", url}});
    return url;
  }
  // No built-in server address: the services' check then asks for one.
  return "";
}

// This cannot report a failure: a variable that is not set leaves its field empty.
LaunchConfig setupDevelopmentConfig(const internal::utils::Logger& logger) {
  logger.Info("Development set-up: the launch token is not used");
  logger.Info("Building the launch configuration from the environment");
  LaunchConfig c;
  c.AdbPath = findAdbPath(logger);
  c.TesseractPath = findTesseractPath(logger);
  // No credentials are built into the program: the defaults are empty.
  c.AccessToken = EnvOr(kDevAccessTokenVariable, "");
  c.RefreshToken = EnvOr(kDevRefreshTokenVariable, "");
  c.BaseURL = getDevelopmentBaseUrl(logger);
  c.CognitoDomain = EnvOr(kDevCognitoDomainVariable, "");
  c.CognitoClientID = EnvOr(kDevCognitoClientIdVariable, "");
  return c;
}

base::Result<LaunchConfig> decryptConfigToken(const std::string& token, launchtoken::Key key) {
  auto config = launchtoken::OpenLaunchConfig(token, key);
  if (!config) return base::Fail(config.error());
  return config;
}

base::Result<LaunchConfig> parseConfig(const std::string& token, const internal::utils::Logger& logger,
                                       launchtoken::Key key) {
  // Must come before the check for an empty token, since development runs need none.
  if (isDevelopmentMode()) {
    logger.Info("Development mode is on");
    return setupDevelopmentConfig(logger);
  }
  if (token.empty()) return base::Fail("no config token given: start Scoutlet from the workbench");
  logger.Info("Opening the launch configuration");
  logger.Info("Config token received", {{"length", int64_t(token.size())}});
  auto config = decryptConfigToken(token, key);
  // The wrapped error keeps the underlying one as its cause, while the empty-token error above has
  // none.
  if (!config) return base::Fail(base::Error::Wrap("invalid config token: ", config.error()));
  return config;
}

}  // namespace inspector
