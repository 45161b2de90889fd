// Twenty fake emulators, each on its own port, behind the private ADB
// server, all running the realistic macro (runs.h) at once on the process's
// manager while its monitor reports; then twenty runs stopped at once from
// twenty threads.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/format.h"
#include "internal/commands/atomic/testing/vision.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"
#include "tests/fakes/adb_server.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr int kDevices = 20;
constexpr int kLoops = 30;
// Debian's adb 29 server now and then crashes (a use-after-free in its event
// loop) when many emulators connect in the same instant, so the starts are
// spread out a little, as the workbench spreads a group's starts 500 ms
// apart; the runs still overlap for most of their length.
constexpr auto kStartSpacing = 50ms;
constexpr auto kBurstSpacing = 5ms;
constexpr char kCounted[] = "count - ";

// No entry is delivered twice, and the numbers of the delivered "count - N"
// lines run 1, 2, 3, ... in order; a number may be missing only where the
// log buffer was full when the monitor collected (a report of 100 entries),
// since only entries pushed out by the limit are lost.
void ExpectDeliveredInOrder(const DeviceWatch& watch, int last) {
  std::set<std::pair<int64_t, std::string>> seen;
  int expected = 1;
  bool overflowed = false;
  for (const auto& batch : watch.Batches()) {
    if (static_cast<int>(batch.size()) >= macro::kDeviceLogLimit) overflowed = true;
    for (const auto& entry : batch) {
      const int64_t at = entry.Timestamp.Time.time_since_epoch().count();
      EXPECT_TRUE(seen.emplace(at, entry.Level + " " + entry.Message).second) << "delivered twice: " << entry.Message;
      if (entry.Level != "USER" || entry.Message.rfind(kCounted, 0) != 0) continue;
      auto n = base::ParseInt(std::string_view(entry.Message).substr(sizeof kCounted - 1));
      ASSERT_TRUE(n) << entry.Message;
      ASSERT_GE(*n, expected) << "repeated or out of order: " << entry.Message;
      if (*n > expected) {
        EXPECT_TRUE(overflowed) << "lines " << expected << " to " << *n - 1 << " missing without a full buffer";
      }
      expected = static_cast<int>(*n) + 1;
      overflowed = false;
    }
  }
  EXPECT_EQ(expected, last + 1) << "the last line was not delivered";
}

TEST(ScaleE2ETest, TwentyEmulatorsRunARealisticMacroAtOnce) {
  const std::string document = RealisticMacro(kLoops);
  std::vector<std::unique_ptr<EmulatorRun>> runs;
  for (int i = 0; i < kDevices; ++i) runs.push_back(std::make_unique<EmulatorRun>(TextScreenWithButton()));
  for (auto& run : runs) {
    ASSERT_TRUE(run->Start(document));
    std::this_thread::sleep_for(kStartSpacing);
  }

  // Every emulator is a device of the private server, not of one on 5037.
  ASSERT_TRUE(runs.front()->WaitRunning(1));
  auto devices = fakes::AdbHostQuery(TheWorld().AdbServerPort(), "host:devices");
  ASSERT_TRUE(devices) << devices.error().What();
  EXPECT_THAT(*devices, HasSubstr(runs.front()->emulator->Serial()));

  const std::vector<std::string> expected = RealisticCommands(kLoops);
  for (auto& run : runs) {
    SCOPED_TRACE(fmt::format("device {} on port {}", run->id, run->emulator->Port()));
    ASSERT_TRUE(run->WaitEnd("stopped"));
    EXPECT_EQ(run->LastError(), std::nullopt) << run->LastError()->What();
    EXPECT_THAT(run->emulator->Commands(), ElementsAreArray(expected));
    EXPECT_EQ(run->stopped->Port(), static_cast<uint32_t>(run->emulator->Port()));
    EXPECT_THAT(run->watch->Statuses(), Contains("running"));
    ExpectDeliveredInOrder(*run->watch, kLoops);
    EXPECT_THAT(run->watch->Messages("INFO"), Contains("Macro completed successfully"));
  }
}

TEST(ScaleE2ETest, TwentyRunsStoppedAtOnceFromTwentyThreadsEndWithinTheStopTimeOut) {
  const std::string document = Document({
      CreateNumber("counter", "counter", 0),
      Label("loop"),
      Click("tap", 5, 5),
      Wait("pause", 20),
      AddOne("inc", "counter"),
      JumpIf("again", Variable("leftOperand", "counter"), "<", 100000, "loop"),
  });
  std::vector<std::unique_ptr<EmulatorRun>> runs;
  for (int i = 0; i < kDevices; ++i) {
    runs.push_back(std::make_unique<EmulatorRun>(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {})));
  }
  for (auto& run : runs) {
    ASSERT_TRUE(run->Start(document));
    std::this_thread::sleep_for(kStartSpacing);
  }
  // Mid-run: every one has tapped at least twice.
  for (auto& run : runs) ASSERT_TRUE(run->WaitRunning(2));

  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  std::vector<base::Status> results(kDevices, base::Ok());
  std::vector<std::chrono::steady_clock::duration> took(kDevices);
  std::latch go(kDevices);
  {
    std::vector<std::jthread> stoppers;
    for (int i = 0; i < kDevices; ++i) {
      stoppers.emplace_back([&, i] {
        go.arrive_and_wait();
        const auto start = std::chrono::steady_clock::now();
        results[i] = manager.StopEngineDevice(runs[i]->id);
        took[i] = std::chrono::steady_clock::now() - start;
      });
    }
  }

  for (int i = 0; i < kDevices; ++i) {
    EmulatorRun& run = *runs[i];
    SCOPED_TRACE(fmt::format("device {}", run.id));
    EXPECT_TRUE(results[i]) << results[i].error().What();
    EXPECT_LT(took[i], kStopTimeout);
    ASSERT_TRUE(run.stopped->Wait(kStopTimeout));
    // The user's stop: "stopped", with no error.
    EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
    EXPECT_TRUE(run.watch->WaitForLatest("stopped", 10s));
    EXPECT_THAT(run.watch->Messages("INFO"), Contains("Device stopped by user request"));
    EXPECT_EQ(*manager.GetDeviceStatus(run.id), "stopped");
    const auto inputs = run.Inputs();
    EXPECT_GE(inputs.size(), 2u);
    for (const auto& input : inputs) EXPECT_EQ(input, "input tap 5 5");
  }
}

// The moment that used to take the ADB server down: a frozen emulator's
// transport torn down while other emulators connect. Twenty runs start in a
// quick burst while a run on a frozen emulator is stopped and its emulator
// disconnected; again and again, and no run is lost. The burst keeps a few
// milliseconds between starts: twenty connects in the very same instant can
// crash Debian's adb server by itself on a loaded machine (see above).
TEST(ScaleE2ETest, TwentyEmulatorsStartWhileAFrozenOneIsStoppedAndDisconnected) {
  constexpr int kRounds = 3;
  const types::Bytes screen = atomic::testing::Screen(atomic::testing::ButtonTemplate(), {});
  const std::string document = Document({Click("a", 5, 5), Wait("pause", 20), Click("b", 6, 6)});
  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    EmulatorRun frozen(screen);
    frozen.emulator->FreezeOn("input tap 7 7");
    ASSERT_TRUE(frozen.Start(Document({Click("f", 7, 7)})));
    ASSERT_TRUE(frozen.WaitRunning(1));

    std::vector<std::unique_ptr<EmulatorRun>> runs;
    for (int i = 0; i < kDevices; ++i) runs.push_back(std::make_unique<EmulatorRun>(screen));
    base::Status stopped = base::Ok();
    {
      std::jthread stopper([&] { stopped = manager.StopEngineDevice(frozen.id); });
      for (auto& run : runs) {
        ASSERT_TRUE(run->Start(document));
        std::this_thread::sleep_for(kBurstSpacing);
      }
    }
    EXPECT_TRUE(stopped) << stopped.error().What();
    ASSERT_TRUE(frozen.WaitEnd("stopped"));
    EXPECT_EQ(frozen.LastError(), std::nullopt) << frozen.LastError()->What();

    for (auto& run : runs) {
      SCOPED_TRACE(fmt::format("device {} on port {}", run->id, run->emulator->Port()));
      ASSERT_TRUE(run->WaitEnd("stopped"));
      EXPECT_EQ(run->LastError(), std::nullopt) << run->LastError()->What();
      EXPECT_THAT(run->emulator->Commands(), ElementsAreArray({"input tap 5 5", "input tap 6 6"}));
    }
  }
}

}  // namespace
}  // namespace e2e
