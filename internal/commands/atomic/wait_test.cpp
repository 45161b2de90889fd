#include "internal/commands/atomic/wait.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/stop_after.h"

#include "base/format.h"

#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;
using testing::Number;
using testing::Raw;
using testing::RunContext;

std::shared_ptr<WaitCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewWaitCommand("w1", "Pause", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

// The N of a line made of `before`, N, `after`; -1 when it is not such a line.
int64_t MillisIn(const std::string& line, const std::string& before, const std::string& after) {
  const bool shaped = line.size() > before.size() + after.size() && line.starts_with(before) && line.ends_with(after);
  EXPECT_TRUE(shaped) << line;
  if (!shaped) return -1;
  auto n = base::ParseInt(std::string_view(line).substr(before.size(), line.size() - before.size() - after.size()));
  EXPECT_TRUE(n) << line;
  return n.value_or(-1);
}

TEST(WaitTest, WaitsAndReportsTheMeasuredTime) {
  RunContext run;
  auto cmd = Build({Number("duration", 60)});
  EXPECT_EQ(cmd->String(), "WaitCommand: Pause (w1)");
  ASSERT_TRUE(cmd->Validate(run.ctx));
  const auto start = std::chrono::steady_clock::now();
  auto result = cmd->Execute(run.ctx);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_GE(took, std::chrono::milliseconds(60));
  ASSERT_TRUE(cmd->Cleanup(run.ctx));

  const auto lines = run.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              ElementsAre("DEBUG [Pause] Validating command",                    //
                          "DEBUG [Pause] Validation successful, duration: 60ms",  //
                          "DEBUG [Pause] Starting execution",                    //
                          "DEBUG [Pause] Resolved duration: 60ms",               //
                          "USER [Pause] Waiting for 60ms..."));
  const int64_t actual = MillisIn(lines[5], "USER [Pause] ✅ Wait completed (requested: 60ms, actual: ", "ms)");
  EXPECT_GE(actual, 60);
  EXPECT_LE(actual, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  EXPECT_EQ(lines[6], "DEBUG [Pause] Cleanup called (no action needed)");
}

TEST(WaitTest, StopEndsTheWaitWithTheContextsError) {
  RunContext run;
  // Stops about 80 ms into the wait itself.
  std::thread stopper([&] {
    auto waiting = [&] {
      for (const std::string& line : run.Lines()) {
        if (line == "USER [Pause] Waiting for 60000ms...") return true;
      }
      return false;
    };
    while (!waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    run.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  auto result = Build({Number("duration", 60000)})->Execute(run.ctx);
  const auto took = std::chrono::steady_clock::now() - start;
  stopper.join();
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  EXPECT_LT(took, std::chrono::seconds(10));
  const int64_t reported =
      MillisIn(run.Lines().back(), "WARN [Pause] Wait interrupted after ", "ms - context cancelled");
  EXPECT_GE(reported, 75);
  EXPECT_LE(reported, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}

TEST(WaitTest, AlreadyStoppedEndsAtOnce) {
  RunContext run;
  run.Stop();
  auto result = Build({Number("duration", 60000)})->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_EQ(run.Lines().back(), "WARN [Pause] Wait interrupted after 0ms - context cancelled");
}

TEST(WaitTest, ValidateBounds) {
  struct Case {
    core::RawProperty duration;
    std::string line;  // empty: valid
  };
  const std::vector<Case> cases = {
      {Number("duration", 0), "ERROR [Pause] Invalid duration"},
      {Number("duration", -5), "ERROR [Pause] Invalid duration"},
      {Number("duration", 0.9), "ERROR [Pause] Invalid duration"},
      {testing::Static("duration", "number", "abc"), "ERROR [Pause] Invalid duration: "},
      {Number("duration", 1), ""},
      {testing::Static("duration", "number", "1500"), ""},
  };
  for (const Case& c : cases) {
    RunContext run;
    auto valid = Build({c.duration})->Validate(run.ctx);
    if (c.line.empty()) {
      EXPECT_TRUE(valid) << valid.error().What();
      continue;
    }
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().What(), "duration must be positive and resolvable");
    EXPECT_EQ(valid.error().Cause(), nullptr);
    const std::string last = run.Lines().back();
    if (c.line.back() == ' ') {
      EXPECT_EQ(last.substr(0, c.line.size()), c.line);
      EXPECT_GT(last.size(), c.line.size());  // the resolver's error is attached
    } else {
      EXPECT_EQ(last, c.line);
    }
  }
}

TEST(WaitTest, ExecuteFailures) {
  RunContext run;
  auto text = Build({testing::Static("duration", "number", nullptr)})->Execute(run.ctx);
  ASSERT_FALSE(text.Success);
  EXPECT_EQ(text.Error->What(), "failed to resolve duration: cannot convert <nil> to int");
  EXPECT_EQ(run.Lines().back(), "ERROR [Pause] Failed to resolve duration: cannot convert <nil> to int");

  RunContext zero;
  auto none = Build({Number("duration", 0)})->Execute(zero.ctx);
  ASSERT_FALSE(none.Success);
  EXPECT_EQ(none.Error->What(), "failed to resolve duration: duration must be at least 1ms, got 0ms");
}

TEST(WaitTest, ConstructionWithoutDurationFails) {
  auto cmd = NewWaitCommand("w1", "Pause", Raw({}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().What(), "invalid wait command properties: required property missing: duration");
}

TEST(WaitTest, HugeDurationSaturates) {
  RunContext run;
  base::testing::StopAfter(run.ctx, std::chrono::milliseconds(30));
  auto result = Build({testing::Static("duration", "number", int64_t{INT64_MAX})})->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
}

}  // namespace
}  // namespace atomic
