#include "pkg/macro/status_poller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pkg/macro/run_test_util.h"

namespace macro {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::EntryLines;
using testing::MacroJson;
using ::testing::Not;
using testing::WaitUntil;
using testing::World;

EmulatorDeviceConfig Mobile(uint32_t id, int64_t port, std::vector<std::string> kinds, uint32_t group = 1) {
  return EmulatorDeviceConfig{id, group, port, MacroJson("mobile", kinds), 11, "mobile", -1, "", 1};
}

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    EmulatorDeviceManagerOptions options;
    options.backends = world.Backends();
    options.logger = internal::utils::Logger();
    manager = std::make_unique<EmulatorDeviceManager>(std::move(options));
    // Never started: the tests collect by hand.
    collector = NewDeviceMonitor(manager.get(), nullptr, 1s);
  }
  ~MonitorTest() override {
    if (manager) JoinMonitor();
  }

  // Stops the monitor and waits for its task (the manager's destructor does),
  // so that no callback outlives the test's locals it captured.
  void JoinMonitor() {
    world.gate.Open();
    manager->StopMonitoring();
    EXPECT_TRUE(manager->WaitForRuns(20s));
    manager.reset();
  }

  void Run(const EmulatorDeviceConfig& config) {
    ASSERT_TRUE(manager->StartEngineDevice(base::Context::Background(), config, {}));
    ASSERT_TRUE(manager->WaitForRuns(10s));
  }

  World world;
  std::unique_ptr<EmulatorDeviceManager> manager;
  std::shared_ptr<DeviceMonitor> collector;
};

TEST_F(MonitorTest, ReportsEachBatchOfNewsOnce) {
  EXPECT_TRUE(collector->collectDirtyDeviceStatus().empty());
  Run(Mobile(1, 5000, {"noop"}));

  DeviceStatusMap first = collector->collectDirtyDeviceStatus();
  ASSERT_EQ(first.size(), 1u);
  const DeviceStatusInfo& info = first[1][1];
  EXPECT_EQ(info.CurrentStatus, "stopped");
  EXPECT_EQ(info.MacroID, 11u);
  EXPECT_FALSE(info.LastError.has_value());
  ASSERT_TRUE(info.LatestLogs.has_value());
  auto lines = EntryLines(*info.LatestLogs);
  EXPECT_THAT(lines, Contains("INFO Device registered successfully in group 1"));
  EXPECT_THAT(lines, Contains("INFO Macro completed successfully"));

  EXPECT_TRUE(collector->collectDirtyDeviceStatus().empty());
  EXPECT_TRUE(collector->collectDirtyDeviceStatus().empty());
}

// "No new entries" is null to the workbench; an empty buffer read whole is [].
TEST_F(MonitorTest, ClearedLogIsReportedOnceWithoutEntries) {
  Run(Mobile(1, 5000, {"fail"}));
  (void)collector->collectDirtyDeviceStatus();
  manager->ClearDeviceLogs(1);

  DeviceStatusMap after = collector->collectDirtyDeviceStatus();
  ASSERT_TRUE(after[1].contains(1));
  EXPECT_EQ(after[1][1].CurrentStatus, "error");
  EXPECT_FALSE(after[1][1].LatestLogs.has_value());
  ASSERT_TRUE(after[1][1].LastError.has_value());
  EXPECT_TRUE(collector->collectDirtyDeviceStatus().empty());

  auto whole = manager->GetGroupInfo(1)[1][1];
  ASSERT_TRUE(whole.LatestLogs.has_value());
  EXPECT_TRUE(whole.LatestLogs->empty());
}

TEST_F(MonitorTest, EntriesReadThroughGroupInfoAreNotSentAgain) {
  world.custom = [this](const types::ExecutionContext& ctx) {
    ctx.Logger->User("before");
    world.gate.Wait();
    ctx.Logger->User("after");
    return types::NewExecutionResult();
  };
  ASSERT_TRUE(manager->StartEngineDevice(base::Context::Background(), Mobile(1, 5000, {"custom"}), {}));
  ASSERT_TRUE(WaitUntil([&] { return world.gate.Waiting() == 1; }));
  EXPECT_THAT(EntryLines(*manager->GetGroupInfo(1)[1][1].LatestLogs), Contains("USER before"));
  world.gate.Open();
  ASSERT_TRUE(manager->WaitForRuns(10s));

  auto lines = EntryLines(*collector->collectDirtyDeviceStatus()[1][1].LatestLogs);
  EXPECT_THAT(lines, Contains("USER after"));
  EXPECT_THAT(lines, Not(Contains("USER before")));
}

TEST_F(MonitorTest, GroupsArriveInOneMapAndARunIsReportedUnderItsCurrentGroup) {
  Run(Mobile(2, 5000, {"noop"}, 1));
  Run(Mobile(3, 5001, {"noop"}, 2));
  DeviceStatusMap both = collector->collectDirtyDeviceStatus();
  EXPECT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[1].contains(2));
  EXPECT_TRUE(both[2].contains(3));

  Run(Mobile(2, 5000, {"noop"}, 2));
  DeviceStatusMap moved = collector->collectDirtyDeviceStatus();
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[2].contains(2));
}

TEST_F(MonitorTest, CallbackOnlyWhenThereIsNews) {
  std::atomic<int> calls{0};
  manager->StartMonitoring([&](DeviceStatusMap) { calls.fetch_add(1); }, 2ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(calls.load(), 0);

  Run(Mobile(1, 5000, {"noop"}));
  ASSERT_TRUE(WaitUntil([&] { return calls.load() > 0 && collector->collectDirtyDeviceStatus().empty(); }));
  int settled = calls.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(calls.load(), settled);
  JoinMonitor();
}

TEST_F(MonitorTest, MonitorWithoutCallbackStillConsumesTheNews) {
  manager->StartMonitoring(nullptr, 1ms);
  Run(Mobile(1, 5000, {"noop"}));
  // The archiving mark is the last news; once the monitor took it nothing is left.
  std::this_thread::sleep_for(50ms);
  manager->StopMonitoring();
  EXPECT_TRUE(collector->collectDirtyDeviceStatus().empty());
  JoinMonitor();
}

TEST_F(MonitorTest, StartAndStopOfOneMonitor) {
  std::atomic<int> calls{0};
  auto monitor = NewDeviceMonitor(manager.get(), [&](DeviceStatusMap) { calls.fetch_add(1); }, 1ms);
  monitor->Stop();
  EXPECT_FALSE(monitor->IsRunning());
  monitor->Start();
  monitor->Start();
  EXPECT_TRUE(monitor->IsRunning());
  Run(Mobile(1, 5000, {"noop"}));
  ASSERT_TRUE(WaitUntil([&] { return calls.load() > 0; }));
  monitor->Stop();
  EXPECT_FALSE(monitor->IsRunning());
  // A collection in progress when Stop came may still deliver; none after
  // the task has ended.
  ASSERT_TRUE(monitor->Join(10s));
  // A stopped monitor does not come back.
  monitor->Start();
  int before = calls.load();
  manager->ClearDeviceLogs(1);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(calls.load(), before);
}

TEST_F(MonitorTest, ThrowingCallbackDoesNotEndTheMonitor) {
  std::atomic<int> calls{0};
  manager->StartMonitoring(
      [&](DeviceStatusMap) {
        calls.fetch_add(1);
        throw std::runtime_error("host fault");
      },
      1ms);
  Run(Mobile(1, 5000, {"noop"}));
  ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 1; }));
  int before = calls.load();
  manager->ClearDeviceLogs(1);
  ASSERT_TRUE(WaitUntil([&] { return calls.load() > before; }));
  JoinMonitor();
}

TEST_F(MonitorTest, NonPositiveIntervalFallsBackToTheDefault) {
  std::atomic<int> calls{0};
  manager->StartMonitoring([&](DeviceStatusMap) { calls.fetch_add(1); }, 0ns);
  Run(Mobile(1, 5000, {"noop"}));
  ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }, 5s));
  JoinMonitor();
}

}  // namespace
}  // namespace macro
