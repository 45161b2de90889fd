#include "utils/logger.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/testing/env.h"
#include "base/testing/files.h"

namespace utils {
namespace {

using base::testing::ReadAll;
using base::testing::ReadFile;
using base::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class WorkbenchLoggerTest : public ::testing::Test {
 protected:
  WorkbenchLoggerOptions Options() {
    WorkbenchLoggerOptions o;
    o.logs_dir = [this]() -> base::Result<std::string> { return dir_ / "logs"; };
    o.console = console_;
    o.notices = notices_;
    return o;
  }
  void TearDown() override {
    std::fclose(console_);
    std::fclose(notices_);
  }

  TempDir dir_;
  std::FILE* console_ = std::tmpfile();
  std::FILE* notices_ = std::tmpfile();
};

TEST_F(WorkbenchLoggerTest, ConsoleAndPrivateFile) {
  AppConfig config;
  config.Sentry.Enabled = false;
  auto made = NewWorkbenchLogger(config, Options());
  EXPECT_EQ(made.writers, 2);
  EXPECT_EQ(made.log_file, dir_ / "logs/app.log");
  EXPECT_EQ(made.reporter, nullptr);

  made.logger.With("service", "AuthService").Error("Login failed", {Err(base::Error("bad password")), {"attempt", 2}});
  EXPECT_EQ(Mode(dir_ / "logs"), 0700);
  EXPECT_EQ(Mode(made.log_file), 0600);

  const std::string line = ReadFile(made.log_file);
  auto json = base::json::Parse(line);
  ASSERT_TRUE(json) << line;
  std::map<std::string, std::string> keys;
  for (const auto& [k, v] : json->members) keys[k] = v.text;
  EXPECT_EQ(keys["level"], "error");
  EXPECT_EQ(keys["message"], "Login failed");
  EXPECT_EQ(keys["service"], "AuthService");
  EXPECT_EQ(keys["error"], "bad password");
  EXPECT_EQ(keys["attempt"], "2");
  EXPECT_TRUE(std::regex_match(keys["time"], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+(Z|[+-]\d\d:\d\d))")))
      << keys["time"];

  const std::string console = ReadAll(console_);
  EXPECT_THAT(console, HasSubstr("Login failed"));
  EXPECT_THAT(console, HasSubstr("\x1b[")) << "coloured";
  EXPECT_EQ(ReadAll(notices_), "");
}

TEST_F(WorkbenchLoggerTest, DebugOnlyWhenLogLevelIsExactlyDebug) {
  struct Case {
    const char* log_level;
    bool debug_expected;
  };
  const Case cases[] = {{"", false}, {"info", false}, {"DEBUG", false}, {"debug", true}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_level);
    AppConfig config;
    config.Debug = true;  // the API client's switch; not the log level
    config.LogLevel = c.log_level;
    auto options = Options();
    const std::string dir = dir_ / ("case" + std::to_string(i++));
    options.logs_dir = [dir]() -> base::Result<std::string> { return dir; };
    auto made = NewWorkbenchLogger(config, std::move(options));
    made.logger.Debug("a debug record");
    made.logger.Info("an info record");
    const std::string file = ReadFile(made.log_file);
    EXPECT_THAT(file, HasSubstr("an info record"));
    if (c.debug_expected) {
      EXPECT_THAT(file, HasSubstr("a debug record"));
    } else {
      EXPECT_THAT(file, Not(HasSubstr("a debug record")));
    }
  }
}

TEST_F(WorkbenchLoggerTest, NoLogFolderMeansConsoleOnly) {
  std::ofstream(dir_ / "logs") << "a file where the folder should be";
  AppConfig config;
  auto made = NewWorkbenchLogger(config, Options());
  EXPECT_EQ(made.writers, 1);
  EXPECT_EQ(made.log_file, "");
  EXPECT_EQ(ReadAll(notices_), "Error creating log directory: failed to create directory '" + (dir_ / "logs") +
                                   "': mkdir " + (dir_ / "logs") + ": Not a directory\n");
  made.logger.Info("still logged");
  EXPECT_THAT(ReadAll(console_), HasSubstr("still logged"));
}

TEST_F(WorkbenchLoggerTest, NoDataFolderMeansConsoleOnly) {
  auto options = Options();
  options.logs_dir = []() -> base::Result<std::string> {
    return base::Fail("ProgramData environment variable not set");
  };
  auto made = NewWorkbenchLogger(AppConfig{}, std::move(options));
  EXPECT_EQ(made.writers, 1);
  EXPECT_THAT(ReadAll(notices_), StartsWith("Error creating log directory: failed to create directory '': "));
}

TEST_F(WorkbenchLoggerTest, ReportingWriterOnlyWhenEnabledAndConfigured) {
  struct Case {
    bool enabled;
    const char* dsn;
    int writers;
    const char* notice;
  };
  const Case cases[] = {
      {false, "http://key@127.0.0.1:9/1", 2, ""},
      {true, "", 2, ""},
      {true, "http://key@127.0.0.1:9/1", 3, ""},
      {true, "not a dsn", 2, "sentry initialization failed invalid DSN: no scheme\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    std::FILE* notices = std::tmpfile();
    auto options = Options();
    options.notices = notices;
    AppConfig config;
    config.Sentry.Enabled = c.enabled;
    config.Sentry.DSN = c.dsn;
    auto made = NewWorkbenchLogger(config, std::move(options));
    EXPECT_EQ(made.writers, c.writers);
    EXPECT_EQ(made.reporter != nullptr, c.writers == 3);
    EXPECT_EQ(ReadAll(notices), c.notice);
    std::fclose(notices);
  }
}

TEST(ProcessLoggerTest, GetLoggerIsOneLoggerForEveryCaller) {
  TempDir data;
  base::testing::ScopedEnv env("ProgramData", data.path());
  const Logger* first = &GetLogger();
  EXPECT_EQ(first, &GetLogger());
  EXPECT_EQ(&DefaultLogger(), &DefaultLogger());
}

}  // namespace
}  // namespace utils
