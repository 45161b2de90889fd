#include "internal/utils/engine_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "internal/utils/build_info.h"
#include "internal/utils/log_time.h"
#include "internal/utils/test_util.h"

namespace internal::utils {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::SplitLines;
using testing::TempDir;

const auto kTime = std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 31));

// A stdio stream over a temporary file, read back as text.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  std::string Text() { return testing::ReadAll(file_); }

 private:
  std::FILE* file_;
};

// Points the process's standard output (descriptor 1) at a file for a while.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(const std::string& path) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// Runs in a fresh working folder and returns to the old one afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

EngineLoggerOptions TestOptions(const std::string& logs_dir, std::FILE* console) {
  EngineLoggerOptions o;
  o.logs_dir = logs_dir;
  o.revision = "0123abcd";
  o.clock = [] { return kTime; };
  o.console = console;
  return o;
}

TEST(EngineLoggerTest, WritesPlainConsoleLinesAndTheJsonFile) {
  TempDir tmp;
  CapturedStream console;
  const std::string logs = tmp / "data/logs";
  Logger log = NewEngineLogger(TestOptions(logs, console.get())).With("module", "device_manager");
  log.Info("Device started", {{"port", 5555}});
  log.Debug("not written");

  EXPECT_EQ(console.Text(),
            FormatLocalRFC3339(kTime) + " INF Device started git_revision=0123abcd module=device_manager port=5555\n");
  EXPECT_EQ(ReadFile(logs + "/brackwell.log"),
            "{\"level\":\"info\",\"git_revision\":\"0123abcd\",\"module\":\"device_manager\",\"port\":5555,"
            "\"time\":\"" +
                FormatLocalRFC3339Nano(kTime) + "\",\"message\":\"Device started\"}\n");
}

TEST(EngineLoggerTest, RotatesWithTheGivenLimits) {
  TempDir tmp;
  CapturedStream console;
  EngineLoggerOptions o = TestOptions(tmp.path(), console.get());
  o.file.max_size = 300;  // two records of about 120 bytes
  o.file.compress = false;
  Logger log = NewEngineLogger(std::move(o));
  for (int i = 0; i < 4; i++) log.Info("a record of some length", {{"i", i}});
  EXPECT_THAT(testing::ListDir(tmp.path()),
              ::testing::ElementsAre("brackwell-2026-12-31T00-00-00.000.log", "brackwell.log"));
}

TEST(EngineLoggerTest, AnEmptyRevisionIsWrittenAsEmptyText) {
  TempDir tmp;
  CapturedStream console;
  EngineLoggerOptions o = TestOptions(tmp.path(), console.get());
  o.revision = "";
  NewEngineLogger(std::move(o)).Warn("w");
  auto record = base::json::Parse(SplitLines(ReadFile(tmp / "brackwell.log")).at(0));
  ASSERT_TRUE(record.has_value());
  ASSERT_GE(record->members.size(), 2u);
  EXPECT_EQ(record->members[1].first, "git_revision");
  EXPECT_EQ(record->members[1].second.kind, base::json::Node::Kind::kString);
  EXPECT_EQ(record->members[1].second.text, "");
  EXPECT_THAT(console.Text(), HasSubstr(" WRN w git_revision=\n"));
}

TEST(EngineLoggerTest, DefaultsFollowTheDataFolderAndTheBuild) {
  TempDir tmp;
  ScopedEnv env({{"ProgramData", tmp.path()}});
  EngineLoggerOptions o = DefaultEngineLoggerOptions();
  EXPECT_EQ(o.logs_dir, tmp / "Tallowmere/logs");
  EXPECT_EQ(o.revision, BuildRevision());
  EXPECT_EQ(o.file.max_size, 100 * 1024 * 1024);
  EXPECT_EQ(o.file.max_backups, 5);
  EXPECT_EQ(o.file.max_age, std::chrono::days(14));
  EXPECT_TRUE(o.file.compress);
  EXPECT_EQ(o.console, stdout);
}

// With the logs folder impossible to create, records reach standard output
// with colour codes and no file appears anywhere, the working folder included.
TEST(EngineLoggerTest, ConsoleOnlyWithColoursWhenTheLogsFolderCannotBeCreated) {
  TempDir tmp;
  testing::WriteFile(tmp / "file", "x");
  std::filesystem::create_directory(tmp / "cwd");
  TempDir capture;
  ScopedEnv env({{"ProgramData", tmp / "file/pd"}});
  {
    ScopedCwd cwd(tmp / "cwd");
    StdoutRedirect redirect(capture / "stdout");
    Logger log = NewEngineLogger(DefaultEngineLoggerOptions()).With("module", "adb");
    log.Info("console only", {{"port", 5037}});
    log.Debug("dropped");
  }
  const std::string out = ReadFile(capture / "stdout");
  EXPECT_THAT(out, HasSubstr("\x1b[32mINF\x1b[0m console only"));
  EXPECT_THAT(out, HasSubstr("\x1b[36mport=\x1b[0m5037"));
  EXPECT_THAT(out, Not(HasSubstr("dropped")));
  EXPECT_EQ(SplitLines(out).size(), 1u);
  EXPECT_THAT(testing::ListDir(tmp.path()), ::testing::ElementsAre("cwd", "file"));
  EXPECT_TRUE(testing::ListDir(tmp / "cwd").empty());
}

TEST(EngineLoggerTest, EmptyLogsFolderMeansConsoleOnly) {
  TempDir tmp;
  CapturedStream console;
  ScopedCwd cwd(tmp.path());
  NewEngineLogger(TestOptions("", console.get())).Info("x");
  EXPECT_THAT(console.Text(), HasSubstr("\x1b[32mINF"));
  EXPECT_TRUE(testing::ListDir(tmp.path()).empty());
}

TEST(EngineLoggerTest, GetLoggerIsOneInstance) {
  TempDir tmp;
  ScopedEnv env({{"ProgramData", tmp.path()}});
  const Logger* first = nullptr;
  const Logger* second = nullptr;
  std::thread a([&] { first = &GetLogger(); });
  std::thread b([&] { second = &GetLogger(); });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(&GetLogger(), first);
  EXPECT_EQ(GetLogger().MinLevel(), Level::kInfo);
  ASSERT_FALSE(GetLogger().Context().empty());
  EXPECT_EQ(GetLogger().Context()[0].key, "git_revision");
}

TEST(BuildInfoTest, RecordedValues) {
  const std::string_view rev = BuildRevision();
  if (rev.empty()) {
    EXPECT_TRUE(BuildTime().empty());
    EXPECT_FALSE(BuildModified());
  } else {
    EXPECT_EQ(rev.size(), 40u);
    EXPECT_EQ(rev.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    EXPECT_FALSE(BuildTime().empty());
  }
  EXPECT_FALSE(ProgramVersion().empty());
}

}  // namespace
}  // namespace internal::utils
