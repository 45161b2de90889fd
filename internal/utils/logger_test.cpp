#include "internal/utils/logger.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "internal/utils/console_writer.h"
#include "internal/utils/json_writer.h"
#include "internal/utils/log_encode.h"
#include "internal/utils/log_time.h"

namespace internal::utils {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

class CaptureOutput : public Output {
 public:
  void Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(bytes);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// 2026-12-31T09:44:11.123456Z
const system_clock::time_point kTime =
    system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 31)) + 9h + 44min + 11s + 123456us;

WallClock FixedClock() {
  return [] { return kTime; };
}

std::vector<std::string> Keys(const std::string& line) {
  auto node = base::json::Parse(line);
  EXPECT_TRUE(node.has_value()) << line;
  std::vector<std::string> keys;
  if (node) {
    for (const auto& [k, _] : node->members) keys.push_back(k);
  }
  return keys;
}

TEST(LoggerTest, JsonKeyOrderFromASubLoggerChain) {
  auto out = std::make_shared<CaptureOutput>();
  Logger root({std::make_shared<JsonWriter>(out)}, Level::kInfo, FixedClock());
  Logger log = root.With("git_revision", "abc123").With("module", "brackwell").With("component", "processor");
  log.Error("command failed", {{"port", 5555}, {"ratio", 0.5}, {"ok", true}, Err(base::Error("boom"))});

  auto lines = out->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(Keys(lines[0]), ::testing::ElementsAre("level", "git_revision", "module", "component", "port", "ratio",
                                                     "ok", "error", "time", "message"));
  EXPECT_EQ(lines[0],
            "{\"level\":\"error\",\"git_revision\":\"abc123\",\"module\":\"brackwell\","
            "\"component\":\"processor\",\"port\":5555,\"ratio\":0.5,\"ok\":true,\"error\":\"boom\","
            "\"time\":\"" +
                FormatLocalRFC3339Nano(kTime) + "\",\"message\":\"command failed\"}\n");
  // A sub-logger leaves its parent's fields alone.
  root.Info("plain");
  EXPECT_THAT(Keys(out->Lines()[1]), ::testing::ElementsAre("level", "time", "message"));
}

TEST(LoggerTest, BelowTheMinimumLevelNothingIsWritten) {
  auto out = std::make_shared<CaptureOutput>();
  Logger log({std::make_shared<JsonWriter>(out), std::make_shared<ConsoleWriter>(out, false)}, Level::kInfo);
  log.Debug("hidden", {{"k", 1}});
  log.Trace("hidden");
  EXPECT_FALSE(log.Enabled(Level::kDebug));
  EXPECT_TRUE(log.Enabled(Level::kInfo));
  EXPECT_TRUE(out->Lines().empty());
  log.Warn("shown");
  EXPECT_EQ(out->Lines().size(), 2u) << "one line per writer";
}

TEST(LoggerTest, ADefaultLoggerWritesNowhere) {
  Logger log;
  EXPECT_FALSE(log.Enabled(Level::kError));
  log.Error("nowhere", {{"k", 1}});
}

TEST(LoggerTest, AThrowingWriterDoesNotReachTheCaller) {
  struct Throwing : Writer {
    void Write(const Record&) override { throw std::runtime_error("disk on fire"); }
  };
  auto out = std::make_shared<CaptureOutput>();
  Logger log({std::make_shared<Throwing>(), std::make_shared<JsonWriter>(out)}, Level::kInfo);
  EXPECT_NO_THROW(log.Info("still written"));
  EXPECT_EQ(out->Lines().size(), 1u);
}

TEST(LoggerTest, ConsoleLine) {
  Record r;
  r.level = Level::kInfo;
  r.time = kTime;
  r.message = "Starting device";
  const std::vector<Field> context = {{"git_revision", ""}, {"module", "adb"}};
  r.context = context;
  const std::vector<Field> fields = {{"msg", "two words"}, {"n", 3}, Err(base::Error("boom"))};
  r.fields = fields;
  const std::string time = FormatLocalRFC3339(kTime);
  EXPECT_EQ(ConsoleWriter::Format(r, false),
            time + " INF Starting device git_revision= module=adb msg=\"two words\" n=3 error=boom\n");
  EXPECT_EQ(ConsoleWriter::Format(r, true),
            "\x1b[90m" + time +
                "\x1b[0m \x1b[32mINF\x1b[0m Starting device \x1b[36mgit_revision=\x1b[0m "
                "\x1b[36mmodule=\x1b[0madb \x1b[36mmsg=\x1b[0m\"two words\" \x1b[36mn=\x1b[0m3 "
                "\x1b[36merror=\x1b[0m\x1b[1;31mboom\x1b[0m\n");
  const std::pair<Level, const char*> levels[] = {{Level::kTrace, " TRC "}, {Level::kDebug, " DBG "},
                                                  {Level::kWarn, " WRN "},  {Level::kError, " ERR "},
                                                  {Level::kFatal, " FTL "}, {Level::kPanic, " PNC "}};
  for (const auto& [level, abbrev] : levels) {
    r.level = level;
    EXPECT_THAT(ConsoleWriter::Format(r, false), ::testing::HasSubstr(abbrev));
  }
}

TEST(LoggerTest, JsonValues) {
  struct Case {
    FieldValue in;
    const char* out;
  } cases[] = {
      {1000.0, "1000"},
      {0.5, "0.5"},
      {-0.000001, "-0.000001"},
      {1e21, "1000000000000000000000"},
      {std::nan(""), "\"NaN\""},
      {HUGE_VAL, "\"+Inf\""},
      {-HUGE_VAL, "\"-Inf\""},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {false, "false"},
      {"quote\" back\\ nl\n tab\t ctl\x01", "\"quote\\\" back\\\\ nl\\n tab\\t ctl\\u0001\""},
      {"caf\xc3\xa9 \xe2\x9c\x85", "\"caf\xc3\xa9 \xe2\x9c\x85\""},
      {"bad \xff \xc3 \xed\xa0\x80", "\"bad \\ufffd \\ufffd \\ufffd\\ufffd\\ufffd\""},
      {base::Error("failed: \"x\""), "\"failed: \\\"x\\\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonValue(out, c.in);
    EXPECT_EQ(out, c.out);
    if (out.front() != '"') {
      std::string console;
      AppendConsoleValue(console, c.in);
      EXPECT_EQ(console, out) << "numbers read the same on the console";
    }
  }
}

TEST(LoggerTest, Rfc3339Times) {
  struct Case {
    system_clock::time_point t;
    int offset;
    const char* seconds;
    const char* nanos;
  } cases[] = {
      {kTime, 0, "2026-12-31T09:44:11Z", "2026-12-31T09:44:11.123456Z"},
      {kTime, 3600, "2026-12-31T10:44:11+01:00", "2026-12-31T10:44:11.123456+01:00"},
      {kTime, -(9 * 3600 + 45 * 60), "2026-12-30T23:59:11-09:45", "2026-12-30T23:59:11.123456-09:45"},
      {kTime - 123456us, 0, "2026-12-31T09:44:11Z", "2026-12-31T09:44:11Z"},
      {kTime - 123456us + 100ns, 0, "2026-12-31T09:44:11Z", "2026-12-31T09:44:11.0000001Z"},
      {kTime - 123456us + 999999999ns, 15 * 3600, "2027-01-01T00:44:11+15:00", "2027-01-01T00:44:11.999999999+15:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.t, c.offset), c.seconds);
    EXPECT_EQ(FormatRFC3339Nano(c.t, c.offset), c.nanos);
  }
}

TEST(LoggerTest, LocalTimesCarryTheZoneOffset) {
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", "XST-5:45", 1);  // POSIX form: 5:45 east of UTC
  ::tzset();
  EXPECT_EQ(LocalUtcOffset(kTime), 5 * 3600 + 45 * 60);
  EXPECT_EQ(FormatLocalRFC3339Nano(kTime), "2026-12-31T15:29:11.123456+05:45");
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(FormatLocalRFC3339(kTime), "2026-12-31T09:44:11Z");
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace internal::utils
