#include "internal/commands/atomic/click.h"

#include <chrono>
#include <memory>
#include <stdexcept>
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
using testing::Text;

std::shared_ptr<ClickCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewClickCommand("c1", "Tap", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

TEST(ClickTest, ValidateThenExecuteTapsOnceAndPauses) {
  RunContext run;
  auto cmd = Build({Number("x", 10), Number("y", 20), Text("clickType", "double"), Number("delay", 20)});
  EXPECT_EQ(cmd->Type(), "click");
  EXPECT_TRUE(cmd->Properties().empty());
  EXPECT_EQ(cmd->String(), "ClickCommand: Tap (c1)");

  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_TRUE(cmd->HasResolvedParams());
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_FALSE(cmd->HasResolvedParams());
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 10 20"));
  EXPECT_THAT(run.Lines(), ElementsAre("DEBUG [Tap] Validating click command",                   //
                                       "DEBUG [Tap] Resolving click coordinates",                //
                                       "DEBUG [Tap] Successfully resolved click parameters: x=10, y=20, type=double, "
                                       "delay=20",
                                       "DEBUG [Tap] Using cached click parameters",             //
                                       "USER [Tap] Clicking at coordinates (10,20)",            //
                                       "DEBUG [Tap] Waiting for 20ms delay after click",        //
                                       "DEBUG [Tap] Post-click delay completed",                //
                                       "USER [Tap] ✅ Successfully clicked at (10,20)",         //
                                       "DEBUG [Tap] Cleared resolved parameters"));
}

TEST(ClickTest, DefaultsAndNoPauseAtZero) {
  RunContext run;
  auto cmd = Build({Number("x", 1), Number("y", 2)});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_EQ(run.Lines().back(), "DEBUG [Tap] Successfully resolved click parameters: x=1, y=2, type=single, delay=100");

  RunContext quick;
  auto noDelay = Build({Number("x", 1), Number("y", 2), Number("delay", 0)});
  ASSERT_TRUE(noDelay->Execute(quick.ctx).Success);
  for (const std::string& line : quick.Lines()) EXPECT_EQ(line.find("Waiting"), std::string::npos) << line;
}

TEST(ClickTest, ConstructionErrors) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{Number("y", 1)}, "invalid click command properties: required property missing: x"},
      {{Number("x", 1), Number("y", 1), core::MakeRawProperty("clickType", "string", "reference", {}, "c0", "kind")},
       "invalid click command properties: invalid source type for property clickType: reference"},
  };
  for (const Case& c : cases) {
    auto cmd = NewClickCommand("c1", "Tap", Raw(c.properties), "stop", "", 1, std::chrono::nanoseconds(0));
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().What(), c.want);
  }
}

// Each failing parameter: the error, its ERROR line, and no tap, from
// Validate and from an Execute that resolves on its own.
TEST(ClickTest, ResolutionFailures) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{Number("x", -5), Number("y", 1)},
       "x coordinate must be greater than or equal to 0",
       "ERROR [Tap] Invalid X coordinate: x coordinate must be greater than or equal to 0"},
      {{Reference("x", "c0", "px"), Number("y", 1)},
       "failed to resolve x coordinate: reference not found: c0.px",
       "ERROR [Tap] Failed to resolve X coordinate: failed to resolve x coordinate: reference not found: c0.px"},
      {{Number("x", 1), Number("y", -1)},
       "y coordinate must be greater than or equal to 0",
       "ERROR [Tap] Invalid Y coordinate: y coordinate must be greater than or equal to 0"},
      {{Number("x", 1), Reference("y", "c0", "py")},
       "failed to resolve y coordinate: reference not found: c0.py",
       "ERROR [Tap] Failed to resolve Y coordinate: failed to resolve y coordinate: reference not found: c0.py"},
      {{Number("x", 1), Number("y", 1), Number("delay", -1)},
       "delay must be greater than or equal to 0",
       "ERROR [Tap] Invalid delay value: delay must be greater than or equal to 0"},
      {{Number("x", 1), Number("y", 1), testing::Static("delay", "number", nullptr)},
       "failed to resolve delay: cannot convert <nil> to int",
       "ERROR [Tap] Failed to resolve delay value: failed to resolve delay: cannot convert <nil> to int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    testing::ExpectRefused(*Build(c.properties), run, c.error, c.line,
                           "ERROR [Tap] Failed to resolve click parameters: ");
  }
}

TEST(ClickTest, ReferenceIsReadAfreshOnEachRun) {
  RunContext run;
  ASSERT_TRUE(run.store->Set("c0", "px", int64_t{5}, types::kStorageInt));
  auto cmd = Build({Reference("x", "c0", "px"), Number("y", 1), Number("delay", 0)});
  for (int64_t x : {5, 7}) {
    ASSERT_TRUE(run.store->Set("c0", "px", x, types::kStorageInt));
    ASSERT_TRUE(cmd->Validate(run.ctx));
    ASSERT_TRUE(cmd->Execute(run.ctx).Success);
  }
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 5 1", "Tap 7 1"));
}

TEST(ClickTest, ExecuteWithoutValidateResolvesAndClears) {
  RunContext run;
  auto cmd = Build({Number("x", 3), Number("y", 4), Number("delay", 0)});
  ASSERT_TRUE(cmd->Execute(run.ctx).Success);
  EXPECT_EQ(run.Lines().front(), "DEBUG [Tap] Resolving click coordinates");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(ClickTest, CancelledBeforeTapMakesNoTap) {
  RunContext run;
  auto cmd = Build({Number("x", 3), Number("y", 4)});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  run.Stop();
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  EXPECT_THAT(run.device->Calls(), IsEmpty());
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "WARN [Tap] Click operation cancelled - context cancelled");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(ClickTest, StopDuringDelayFailsAfterTheTap) {
  RunContext run;
  auto cmd = Build({Number("x", 3), Number("y", 4), Number("delay", 60000)});
  run.device->tap = [&](const base::Context&) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(30));
    return base::Ok();
  };
  const auto start = std::chrono::steady_clock::now();
  auto result = cmd->Execute(run.ctx);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 3 4"));
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "WARN [Tap] Delay after click interrupted - context cancelled");
  EXPECT_EQ(lines.back(), "DEBUG [Tap] Cleared resolved parameters");
}

TEST(ClickTest, DeviceFailureIsWrappedInTheLogLine) {
  RunContext run;
  auto cmd = Build({Number("x", 3), Number("y", 4)});
  run.device->tap = [](const base::Context&) { return base::Fail("device offline"); };
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "[Tap] ❌ Click failed at coordinates (3,4): device offline");
  ASSERT_NE(result.Error->Cause(), nullptr);
  EXPECT_EQ(result.Error->Cause()->What(), "device offline");
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "ERROR [Tap] ❌ Click failed at coordinates (3,4): device offline");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(ClickTest, ExceptionStillClearsTheCache) {
  RunContext run;
  auto cmd = Build({Number("x", 3), Number("y", 4)});
  run.device->tap = [](const base::Context&) -> base::Status { throw std::runtime_error("driver crashed"); };
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_THROW(cmd->Execute(run.ctx), std::runtime_error);
  EXPECT_FALSE(cmd->HasResolvedParams());
  EXPECT_EQ(run.Lines().back(), "DEBUG [Tap] Cleared resolved parameters");
}

TEST(ClickTest, HugeDelaySaturatesInsteadOfOverflowing) {
  RunContext run;
  // Far beyond what the clock can add: the pause must still be a pause
  // (cut short by the stop), not an overflowed time point in the past.
  auto cmd = Build({Number("x", 3), Number("y", 4), testing::Static("delay", "number", int64_t{INT64_MAX})});
  run.device->tap = [&](const base::Context&) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(50));
    return base::Ok();
  };
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
}

}  // namespace
}  // namespace atomic
