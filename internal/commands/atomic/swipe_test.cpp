#include "internal/commands/atomic/swipe.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/stop_after.h"

#include "internal/commands/atomic/testing/expect.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Number;
using testing::Raw;
using testing::Reference;
using testing::RunContext;

std::shared_ptr<SwipeCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewSwipeCommand("s1", "Drag", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

std::vector<core::RawProperty> Points(double sx, double sy, double ex, double ey) {
  return {Number("startX", sx), Number("startY", sy), Number("endX", ex), Number("endY", ey)};
}

TEST(SwipeTest, SwipesPausesDurationPlus100AndReportsTheDistance) {
  RunContext run;
  auto props = Points(100, 200, 400, 600);
  props.push_back(Number("duration", 50));
  auto cmd = Build(props);
  EXPECT_EQ(cmd->String(), "SwipeCommand: Drag (s1)");
  ASSERT_TRUE(cmd->Validate(run.ctx));

  std::chrono::steady_clock::time_point swiped;
  run.device->swipe = [&](const base::Context&) {
    swiped = std::chrono::steady_clock::now();
    return base::Ok();
  };
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_GE(std::chrono::steady_clock::now() - swiped, std::chrono::milliseconds(150));
  EXPECT_THAT(run.device->Calls(), ElementsAre("Swipe 100 200 400 600 50"));
  EXPECT_THAT(run.Lines(),
              ElementsAre("DEBUG [Drag] Validating command",  //
                          "DEBUG [Drag] Resolving parameters",
                          "DEBUG [Drag] Successfully resolved parameters: start=(100,200), end=(400,600), "
                          "duration=50ms",
                          "DEBUG [Drag] Starting execution",       //
                          "DEBUG [Drag] Using cached parameters",  //
                          "USER [Drag] Swiping from (100,200) to (400,600)",
                          "DEBUG [Drag] Waiting for 150ms after swipe",  //
                          "DEBUG [Drag] Post-swipe delay completed",
                          "USER [Drag] ✅ Swipe completed successfully (distance: 500.0 pixels)",
                          "DEBUG [Drag] Clearing resolved parameters"));
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(SwipeTest, NoPauseAtZeroDuration) {
  RunContext run;
  auto props = Points(5, 5, 5, 5);
  props.push_back(Number("duration", 0));
  auto result = Build(props)->Execute(run.ctx);
  ASSERT_TRUE(result.Success);
  const auto lines = run.Lines();
  for (const std::string& line : lines) EXPECT_EQ(line.find("Waiting"), std::string::npos) << line;
  EXPECT_EQ(lines[lines.size() - 2], "USER [Drag] ✅ Swipe completed successfully (distance: 0.0 pixels)");
}

TEST(SwipeTest, DefaultDurationIs500) {
  RunContext run;
  auto cmd = Build(Points(1, 2, 3, 4));
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_EQ(run.Lines().back(),
            "DEBUG [Drag] Successfully resolved parameters: start=(1,2), end=(3,4), duration=500ms");
}

TEST(SwipeTest, ResolutionFailures) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  auto with = [](std::vector<core::RawProperty> base, core::RawProperty replacement) {
    for (auto& p : base) {
      if (*p.at("name").AsString() == *replacement.at("name").AsString()) p = replacement;
    }
    return base;
  };
  std::vector<Case> cases;
  for (const std::string name : {"startX", "startY", "endX", "endY"}) {
    cases.push_back(
        {with(Points(1, 1, 1, 1), Number(name, -1)), name + " coordinate must be greater than or equal to 0",
         "ERROR [Drag] Invalid " + name + " coordinate: " + name + " coordinate must be greater than or equal to 0"});
    cases.push_back({with(Points(1, 1, 1, 1), Reference(name, "c0", "v")),
                     "failed to resolve " + name + " coordinate: reference not found: c0.v",
                     "ERROR [Drag] Failed to resolve " + name + " coordinate: failed to resolve " + name +
                         " coordinate: reference not found: c0.v"});
  }
  auto negative = Points(1, 1, 1, 1);
  negative.push_back(Number("duration", -1));
  cases.push_back({negative, "duration must be greater than or equal to 0",
                   "ERROR [Drag] Invalid duration: duration must be greater than or equal to 0"});
  auto text = Points(1, 1, 1, 1);
  text.push_back(testing::Static("duration", "number", true));
  cases.push_back({text, "failed to resolve duration: cannot convert true to int",
                   "ERROR [Drag] Failed to resolve duration: failed to resolve duration: cannot convert true to int"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    testing::ExpectRefused(*Build(c.properties), run, c.error, c.line, "ERROR [Drag] Failed to resolve parameters: ");
  }
}

TEST(SwipeTest, StopDuringThePause) {
  RunContext run;
  auto props = Points(1, 2, 3, 4);
  props.push_back(Number("duration", 60000));
  auto cmd = Build(props);
  run.device->swipe = [&](const base::Context&) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(30));
    return base::Ok();
  };
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "WARN [Drag] Context cancelled during post-swipe delay");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(SwipeTest, NoCancellationCheckBeforeTheGesture) {
  RunContext run;
  run.Stop();
  auto props = Points(1, 2, 3, 4);
  props.push_back(Number("duration", 0));
  ASSERT_TRUE(Build(props)->Execute(run.ctx).Success);
  EXPECT_THAT(run.device->Calls(), ElementsAre("Swipe 1 2 3 4 0"));
  EXPECT_THAT(run.device->CallsOnEndedContext(), ElementsAre(true));
}

TEST(SwipeTest, DeviceFailure) {
  RunContext run;
  run.device->swipe = [](const base::Context&) { return base::Fail("no input"); };
  auto result = Build(Points(1, 2, 3, 4))->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "swipe operation failed: no input");
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "ERROR [Drag] ❌ Swipe failed from (1,2) to (3,4): no input");
}

TEST(SwipeTest, LargestDurationSaturatesThePause) {
  RunContext run;
  auto props = Points(1, 2, 3, 4);
  props.push_back(testing::Static("duration", "number", int64_t{INT64_MAX}));
  run.device->swipe = [&](const base::Context&) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(30));
    return base::Ok();
  };
  auto result = Build(props)->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_THAT(run.Lines(), ::testing::Contains("DEBUG [Drag] Waiting for 9223372036854775807ms after swipe"));
}

TEST(SwipeTest, Distance) {
  EXPECT_DOUBLE_EQ(calculateDistance({100, 200, 400, 600, 0}), 500.0);
  EXPECT_DOUBLE_EQ(calculateDistance({7, 7, 7, 7, 0}), 0.0);
  EXPECT_DOUBLE_EQ(calculateDistance({3, 0, 0, 4, 0}), 5.0);
}

}  // namespace
}  // namespace atomic
