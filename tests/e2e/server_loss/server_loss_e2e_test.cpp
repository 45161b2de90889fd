// The private ADB server killed while runs are going. The process's ADB
// manager starts the server once, at its set-up, and never again: the runs
// that were going end "error" at their next device command, and every later
// start of this process ends "error" at its connection, because nothing
// listens on the server's port any more. A program of its own, since no
// later test of the process could reach a device.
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

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int kRuns = 3;

TEST(ServerLossE2ETest, KillingTheADBServerEndsRunningRunsAndEveryLaterStartInError) {
  WarmUp();
  const Census baseline = TakeCensus();
  const int port = TheWorld().AdbServerPort();
  const std::string refused = fmt::format("cannot connect to ADB server localhost:{}: Connection refused", port);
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
      // Refused at the next tap; or, had the kill met a tap on its way in,
      // that tap's link broken.
      EXPECT_THAT(last->What(), HasSubstr(fmt::format("[Tap] ❌ Click failed at coordinates (5,5): ")));
      EXPECT_THAT(last->What(), HasSubstr(fmt::format("ADB server localhost:{}: ", port)));
    }

    // Later starts: the manager is not set up again and starts no server.
    for (int i = 0; i < 2; ++i) {
      EmulatorRun later(screen);
      ASSERT_TRUE(later.Start(Document({Click("a", 1, 1)})));
      ASSERT_TRUE(later.WaitEnd("error"));
      auto last = later.LastError();
      ASSERT_TRUE(last);
      EXPECT_EQ(last->What(), "failed to connect device: failed to connect: " + refused);
      EXPECT_THAT(later.emulator->Commands(), IsEmpty());
    }
    EXPECT_FALSE(fakes::AdbHostQuery(port, "host:version"));
  }
  ASSERT_TRUE(macro::GetEmulatorDeviceManager().WaitForRuns(60s));
  const Census now = WaitForCensus(baseline, 10s);
  EXPECT_LE(now.threads, baseline.threads) << now.String() << "; after warm-up " << baseline.String();
  EXPECT_LE(now.children, baseline.children) << now.String() << "; after warm-up " << baseline.String();
  EXPECT_LE(now.descriptors, baseline.descriptors) << now.String() << "; after warm-up " << baseline.String();
}

}  // namespace
}  // namespace e2e
