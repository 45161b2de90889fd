// An emulator that freezes mid-command (a paused virtual machine: it answers
// nothing and keeps its link) beside a healthy run. The device operation
// ends at its time limit, the run ends "error" through the normal path and
// lets go of the emulator, and the other run does not notice. A program of
// its own, since the process's ADB manager takes its short limit before its
// first use.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/vision.h"
#include "internal/platform/adb/adb_manager.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/census.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;

// Well above what any operation of these runs takes, even under load.
constexpr auto kOperationLimit = std::chrono::seconds(3);

const bool limited = platform::adb::AdjustProcessADBManagerSetupForTesting(
    [](platform::adb::ADBManagerSetup& setup) { setup.operation_timeout = kOperationLimit; });

TEST(FrozenE2ETest, AnEmulatorFrozenMidCommandEndsItsRunInErrorAtTheLimit) {
  ASSERT_TRUE(limited) << "the process's ADB manager was set up before the test";
  WarmUp();
  const Census baseline = TakeCensus();
  const types::Bytes screen = atomic::testing::Screen(atomic::testing::ButtonTemplate(), {});
  {
    constexpr int kTaps = 10;
    EmulatorRun bystander(screen);
    ASSERT_TRUE(bystander.Start(Document({
        CreateNumber("n", "n", 0),
        Label("loop"),
        Click("tap", 9, 9),
        Wait("pause", 100),
        AddOne("inc", "n"),
        JumpIf("again", Variable("leftOperand", "n"), "<", kTaps, "loop"),
    })));
    ASSERT_TRUE(bystander.WaitRunning(1));

    EmulatorRun run(screen);
    run.emulator->FreezeOn("input tap 2 2");
    ASSERT_TRUE(run.Start(Document({Click("a", 1, 1), Click("b", 2, 2), Click("c", 3, 3)})));
    ASSERT_TRUE(run.WaitEnd("error"));
    EXPECT_TRUE(run.emulator->Frozen());
    auto last = run.LastError();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->What(),
              "macro execution failed on run 1: command execution failed: command execution failed for b: [Tap] ❌ "
              "Click failed at coordinates (2,2): Tap timed out after 3s");
    EXPECT_THAT(run.Inputs(), ElementsAre("input tap 1 1", "input tap 2 2"));
    EXPECT_THAT(run.watch->Messages("ERROR"), ::testing::Contains(::testing::StartsWith("Macro execution failed: ")));

    ASSERT_TRUE(bystander.WaitEnd("stopped"));
    EXPECT_EQ(bystander.LastError(), std::nullopt) << bystander.LastError()->What();
    EXPECT_EQ(bystander.Inputs(), std::vector<std::string>(kTaps, "input tap 9 9"));
  }
  ASSERT_TRUE(macro::GetEmulatorDeviceManager().WaitForRuns(60s));
  EXPECT_TRUE(BackTo(baseline, 10s));
}

}  // namespace
}  // namespace e2e
