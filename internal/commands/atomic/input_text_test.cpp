#include "internal/commands/atomic/input_text.h"

#include <chrono>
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
using testing::Text;

core::RawProperty Enable(bool on) { return testing::Static("enablePosition", "boolean", on); }

std::shared_ptr<InputTextCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewInputTextCommand("t1", "Type", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

TEST(InputTextTest, TapsThenPausesThenTypes) {
  RunContext run;
  auto cmd = Build({Text("text", "hello"), Number("x", 5), Number("y", 6), Number("delay", 40), Enable(true)});
  EXPECT_EQ(cmd->String(), "InputTextCommand: Type (t1)");
  std::chrono::steady_clock::time_point tapped, typed;
  run.device->tap = [&](const base::Context&) {
    tapped = std::chrono::steady_clock::now();
    return base::Ok();
  };
  run.device->input_text = [&](const base::Context&) {
    typed = std::chrono::steady_clock::now();
    return base::Ok();
  };
  ASSERT_TRUE(cmd->Validate(run.ctx));
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 5 6", "InputText hello"));
  EXPECT_GE(typed - tapped, std::chrono::milliseconds(40));
  EXPECT_THAT(run.Lines(),
              ElementsAre("DEBUG [Type] Validating command",  //
                          "DEBUG [Type] Resolving parameters",
                          "DEBUG [Type] Successfully resolved parameters: x=5, y=6, delay=40, enablePosition=true, "
                          "text=hello",
                          "DEBUG [Type] Starting execution",       //
                          "DEBUG [Type] Using cached parameters",  //
                          "DEBUG [Type] Position enabled, tapping at coordinates (5,6)",
                          "DEBUG [Type] Successfully tapped at coordinates (5,6)",  //
                          "DEBUG [Type] Waiting for 40ms delay",                    //
                          "DEBUG [Type] Delay completed",                           //
                          "DEBUG [Type] Inputting text: hello",                     //
                          "USER [Type] Inputting text at coordinates (5,6): hello",
                          "DEBUG [Type] Clearing resolved parameters"));
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(InputTextTest, WithoutPositionNoTapAndTheDefaults) {
  RunContext run;
  auto cmd = Build({Text("text", "abc")});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_EQ(run.Lines().back(),
            "DEBUG [Type] Successfully resolved parameters: x=0, y=0, delay=1000, enablePosition=false, text=abc");

  RunContext quick;
  auto now = Build({Text("text", ""), Number("delay", 0)});
  ASSERT_TRUE(now->Execute(quick.ctx).Success);
  EXPECT_THAT(quick.device->Calls(), ElementsAre("InputText "));
  const auto lines = quick.Lines();
  EXPECT_THAT(lines, ::testing::Contains("DEBUG [Type] Position not enabled, skipping tap operation"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("Waiting"), std::string::npos) << line;
  EXPECT_EQ(lines[lines.size() - 2], "USER [Type] Inputting text: ");
}

TEST(InputTextTest, PositionEnabledWithoutCoordinatesTapsTheOrigin) {
  RunContext run;
  ASSERT_TRUE(Build({Text("text", "a"), Number("delay", 0), Enable(true)})->Execute(run.ctx).Success);
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 0 0", "InputText a"));
}

TEST(InputTextTest, ResolutionFailures) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  const std::vector<Case> cases = {
      // Checked even though no tap will be made.
      {{Text("text", "a"), Number("x", -1), Enable(false)},
       "x coordinate must be greater than or equal to 0",
       "ERROR [Type] Invalid X coordinate: x coordinate must be greater than or equal to 0"},
      {{Text("text", "a"), Reference("x", "c0", "v")},
       "failed to resolve x coordinate: reference not found: c0.v",
       "ERROR [Type] Failed to resolve X coordinate: failed to resolve x coordinate: reference not found: c0.v"},
      {{Text("text", "a"), Number("y", -2)},
       "y coordinate must be greater than or equal to 0",
       "ERROR [Type] Invalid Y coordinate: y coordinate must be greater than or equal to 0"},
      {{Text("text", "a"), Reference("y", "c0", "v")},
       "failed to resolve y coordinate: reference not found: c0.v",
       "ERROR [Type] Failed to resolve Y coordinate: failed to resolve y coordinate: reference not found: c0.v"},
      {{Text("text", "a"), Number("delay", -1)},
       "delay must be greater than or equal to 0",
       "ERROR [Type] Invalid delay value: delay must be greater than or equal to 0"},
      {{Text("text", "a"), testing::Static("delay", "number", types::ValueList{})},
       "failed to resolve delay: cannot convert [] to int",
       "ERROR [Type] Failed to resolve delay: failed to resolve delay: cannot convert [] to int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    testing::ExpectRefused(*Build(c.properties), run, c.error, c.line, "ERROR [Type] Failed to resolve parameters: ");
  }
}

TEST(InputTextTest, ConstructionErrorNamesItsKind) {
  auto cmd = NewInputTextCommand("t1", "Type", Raw({Number("x", 1)}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().What(), "invalid input text command properties: required property missing: text");
}

TEST(InputTextTest, FailedTapNeitherPausesNorTypes) {
  RunContext run;
  run.device->tap = [](const base::Context&) { return base::Fail("tap refused"); };
  auto result = Build({Text("text", "a"), Number("delay", 60000), Enable(true)})->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "click operation failed: tap refused");
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 0 0"));
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "ERROR [Type] Failed to tap at coordinates (0,0): tap refused");
}

TEST(InputTextTest, FailedTyping) {
  RunContext run;
  run.device->input_text = [](const base::Context&) { return base::Fail("keyboard gone"); };
  auto cmd = Build({Text("text", "a"), Number("delay", 0)});
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "input text operation failed: keyboard gone");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

// A stop during the pause ends the command at once and types nothing:
// typing after Stop would send the text to whatever has the focus then.
TEST(InputTextTest, StopDuringThePauseTypesNothing) {
  RunContext run;
  auto cmd = Build({Text("text", "secret"), Number("delay", 60000), Enable(true)});
  run.device->tap = [&](const base::Context&) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(30));
    return base::Ok();
  };
  const auto start = std::chrono::steady_clock::now();
  auto result = cmd->Execute(run.ctx);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  EXPECT_THAT(run.device->Calls(), ElementsAre("Tap 0 0"));
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "WARN [Type] Delay before typing interrupted - context cancelled, no text typed");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(InputTextTest, StoppedBeforehandWithoutPauseLeavesTypingToTheDevice) {
  RunContext run;
  run.Stop();
  ASSERT_TRUE(Build({Text("text", "a"), Number("delay", 0)})->Execute(run.ctx).Success);
  EXPECT_THAT(run.device->CallsOnEndedContext(), ElementsAre(true));
}

}  // namespace
}  // namespace atomic
