// The private ADB server killed while runs are going. The runs that were
// going end "error" at their next device command (the server that the next
// request starts again no longer knows their emulators); a later start in
// the same process connects through the server started again and runs. A
// program of its own, since it takes the server away from every other run.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/vision.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/census.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"
#include "tests/fakes/adb_server.h"

namespace e2e {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int kRuns = 3;

TEST(ServerLossE2ETest, KillingTheADBServerEndsRunningRunsAndALaterStartConnectsAgain) {
  WarmUp();
  const Census baseline = TakeCensus();
  const int port = TheWorld().AdbServerPort();
  const types::Bytes screen = atomic::testing::Screen(atomic::testing::ButtonTemplate(), {});
  {
    std::vector<std::unique_ptr<EmulatorRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.push_back(std::make_unique<EmulatorRun>(screen));
      ASSERT_TRUE(runs.back()->Start(Document({
          CreateNumber("n", "n", 0),
          Label("loop"),
          Click("tap", 5, 5),
          Wait("pause", 20),
          AddOne("inc", "n"),
          JumpIf("again", Variable("leftOperand", "n"), "<", 100000, "loop"),
      })));
    }
    for (auto& run : runs) ASSERT_TRUE(run->WaitRunning(2));

    ASSERT_TRUE(fakes::KillAdbServer(port));
    for (auto& run : runs) {
      SCOPED_TRACE(fmt::format("device {}", run->id));
      ASSERT_TRUE(run->WaitEnd("error"));
      auto last = run->LastError();
      ASSERT_TRUE(last);
      // The next tap finds its emulator unknown to the server started
      // again; or, had the kill met a tap on its way, that tap's link broke.
      EXPECT_THAT(last->What(), HasSubstr("[Tap] ❌ Click failed at coordinates (5,5): "));
      EXPECT_THAT(last->What(), AnyOf(HasSubstr(fmt::format("device '{}' not found", run->emulator->Serial())),
                                      HasSubstr(fmt::format("ADB server localhost:{}: ", port))));
    }

    // Later starts connect through the server started again.
    for (int i = 0; i < 2; ++i) {
      EmulatorRun later(screen);
      ASSERT_TRUE(later.Start(Document({Click("a", 1, 1)})));
      ASSERT_TRUE(later.WaitEnd("stopped"));
      EXPECT_EQ(later.LastError(), std::nullopt) << later.LastError()->What();
      EXPECT_THAT(later.emulator->Commands(), ElementsAre("input tap 1 1"));
    }
    EXPECT_TRUE(fakes::AdbHostQuery(port, "host:version"));
  }
  ASSERT_TRUE(macro::GetEmulatorDeviceManager().WaitForRuns(60s));
  EXPECT_TRUE(BackTo(baseline, 10s));
}

}  // namespace
}  // namespace e2e
