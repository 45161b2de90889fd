// Whole macro documents started with StartEngineDevice on the process's
// device-run manager and watched through its status poller: the engine
// downloads the template from a loopback server, connects the fake emulator
// through the private real ADB server that the process's ADB manager
// started, matches with OpenCV and reads text with the carried Tesseract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/vision.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(MacroE2ETest, FindsTheTemplateOnTheScreenAndClicksEachButtonOnce) {
  EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {{40, 40}, {200, 120}}));
  const std::string document = Document(
      {FindButton("f1"), Command("l1", "log", "Report",
                                 {Static("message", "string", "\"buttons\""), Reference("variable", "f1", "count")})},
      {kButtonAsset});
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(run.WaitEnd("stopped"));

  EXPECT_EQ(run.LastError(), std::nullopt);
  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 60 50", "input tap 220 130"));
  EXPECT_THAT(run.emulator->Commands(), Contains("screencap -p"));
  auto user = run.watch->Messages("USER");
  EXPECT_THAT(user, Contains("[Find button] Searching for objects..."));
  EXPECT_THAT(user, Contains("[Find button] Found 2 objects and clicked on all of them"));
  EXPECT_THAT(user, Contains("buttons - 2"));
  EXPECT_THAT(run.watch->Messages("INFO"), Contains("Macro completed successfully"));
  // The monitor samples the current status; every change is in the log.
  EXPECT_THAT(run.watch->Messages("INFO"),
              ::testing::IsSupersetOf({"Device status changed to: downloading_assets",
                                       "Device status changed to: connecting", "Device status changed to: running"}));
  EXPECT_EQ(run.watch->Statuses().back(), "stopped");
}

TEST(MacroE2ETest, ReadsANumberAndBranchesOnIt) {
  struct Case {
    double threshold;
    std::string tap;
  };
  // The screen's last row reads "Gold 25".
  for (const Case& c : {Case{10, "input tap 2 2"}, Case{30, "input tap 1 1"}}) {
    SCOPED_TRACE(c.tap);
    EmulatorRun run(atomic::testing::TextScreen());
    const std::string document = Document({
        ReadGold("r1"),
        JumpIf("j1", Reference("leftOperand", "r1", "text"), ">", c.threshold, "rich"),
        Click("small", 1, 1),
        JumpTo("j2", "end"),
        Label("rich"),
        Click("big", 2, 2),
        Label("end"),
    });
    ASSERT_TRUE(run.Start(document));
    ASSERT_TRUE(run.WaitEnd("stopped"));
    EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
    EXPECT_THAT(run.Inputs(), ElementsAre(c.tap));
    EXPECT_THAT(run.watch->Messages("USER"), Contains(HasSubstr("[Gold] Read text: 25")));
    EXPECT_THAT(run.watch->Messages("INFO"), Contains("[Gold] Filtered text: 25"));
  }
}

TEST(MacroE2ETest, CountsInALoopWithVariables) {
  EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
  const std::string document = Document({
      CreateNumber("counter", "counter", 0),
      Label("loop"),
      Click("tap", 5, 5),
      AddOne("inc", "counter"),
      JumpIf("again", Variable("leftOperand", "counter"), "<", 3, "loop"),
      LogVariable("say", "taps", "counter"),
  });
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(run.WaitEnd("stopped"));
  EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 5 5", "input tap 5 5", "input tap 5 5"));
  EXPECT_THAT(run.watch->Messages("USER"), Contains("taps - 3"));
}

TEST(MacroE2ETest, AStopDuringAWaitEndsTheRun) {
  EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
  const std::string document = Document({
      Click("first", 7, 7),
      Command("w1", "wait", "Long wait", {Static("duration", "number", "600000")}),
      Click("never", 8, 8),
  });
  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(run.watch->WaitForStatus("running", 60s));
  auto waiting = [&] {
    auto logs = manager.GetDeviceLogs(run.id);
    return logs && std::any_of(logs->begin(), logs->end(), [](const types::LogEntry& e) {
             return e.Message.rfind("[Long wait] Waiting for", 0) == 0;
           });
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!waiting() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(waiting());

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(manager.StopEngineDevice(run.id));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kStopTimeout);
  // The wait meets the stop, and the interpreter answers with its
  // cancellation: the user's stop, recorded as "stopped" with no error.
  ASSERT_TRUE(run.WaitEnd("stopped"));
  EXPECT_EQ(*manager.GetDeviceStatus(run.id), "stopped");

  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 7 7"));
  EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
  EXPECT_THAT(run.watch->Messages("INFO"), Contains("Initiating device shutdown sequence"));
  EXPECT_THAT(run.watch->Messages("INFO"), Contains("Device stopped by user request"));
  EXPECT_THAT(run.watch->Messages("ERROR"), Not(Contains(HasSubstr("Macro execution failed"))));
}

}  // namespace
}  // namespace e2e
