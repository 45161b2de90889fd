#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "pkg/macro/run_test_util.h"
#include "pkg/macro/status_poller.h"

namespace macro {
namespace {

using namespace std::chrono_literals;
using testing::MacroJson;
using testing::WaitUntil;
using testing::World;

EmulatorDeviceConfig Mobile(uint32_t id, int64_t port, std::vector<std::string> kinds, uint32_t group = 1) {
  return EmulatorDeviceConfig{id, group, port, MacroJson("mobile", kinds), 11, "mobile", -1, "", 1};
}

class MonitorConcurrencyTest : public ::testing::Test {
 protected:
  MonitorConcurrencyTest() {
    EmulatorDeviceManagerOptions options;
    options.backends = world.Backends();
    options.logger = internal::utils::Logger();
    manager = std::make_unique<EmulatorDeviceManager>(std::move(options));
  }
  ~MonitorConcurrencyTest() override {
    if (manager) JoinMonitor();
  }

  // Stops the monitor and waits for its task (the manager's destructor does),
  // so that no callback outlives the test's locals it captured.
  void JoinMonitor() {
    world.gate.Open();
    manager->StopMonitoring();
    EXPECT_TRUE(manager->WaitForRuns(60s));
    manager.reset();
  }

  void Run(const EmulatorDeviceConfig& config) {
    ASSERT_TRUE(manager->StartEngineDevice(base::Context::Background(), config, {}));
    ASSERT_TRUE(manager->WaitForRuns(60s));
  }

  World world;
  std::unique_ptr<EmulatorDeviceManager> manager;
};

// The callback runs with no lock held: it may call any manager operation,
// replace the monitor or stop it.
TEST_F(MonitorConcurrencyTest, CallbackMayCallTheManager) {
  std::atomic<int> second_calls{0};
  std::atomic<int> first_calls{0};
  manager->StartMonitoring(
      [&](DeviceStatusMap map) {
        first_calls.fetch_add(1);
        for (const auto& [group, devices] : map) {
          (void)manager->GetGroupInfo(group);
          for (const auto& [id, info] : devices) {
            (void)manager->GetDeviceStatus(id);
            (void)manager->IsDeviceRunning(id);
            manager->ClearDeviceLogs(id);  // news again at the next tick
          }
        }
        (void)manager->CountRunningDevices();
        manager->StartMonitoring(
            [&](DeviceStatusMap) {
              manager->ClearDeviceLogs(1);
              if (second_calls.fetch_add(1) == 2) manager->StopMonitoring();
            },
            1ms);
      },
      1ms);
  Run(Mobile(1, 5000, {"noop"}));
  ASSERT_TRUE(WaitUntil([&] { return second_calls.load() >= 3; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(second_calls.load(), 3);
  JoinMonitor();
}

// A writer appends a numbered sequence, never more than 40 entries ahead of
// what was delivered (the buffer holds 100): the deliveries put together are
// the sequence, without gap or duplicate.
TEST_F(MonitorConcurrencyTest, DeliveriesAreCompleteAndInOrder) {
  constexpr int kTotal = 2000;
  constexpr int kBatch = 40;
  std::mutex mu;
  std::vector<int> delivered;
  std::atomic<int> delivered_count{0};
  std::atomic<bool> writer_stalled{false};
  manager->StartMonitoring(
      [&](DeviceStatusMap map) {
        for (const auto& [group, devices] : map) {
          for (const auto& [id, info] : devices) {
            if (!info.LatestLogs) continue;
            std::lock_guard lock(mu);
            for (const types::LogEntry& e : *info.LatestLogs) {
              if (!e.Message.starts_with("seq ")) continue;
              delivered.push_back(static_cast<int>(*base::ParseInt(e.Message.substr(4))));
              delivered_count.fetch_add(1);
            }
          }
        }
      },
      1ms);
  world.custom = [&](const types::ExecutionContext& ctx) {
    for (int next = 0; next < kTotal;) {
      for (int i = 0; i < kBatch; ++i, ++next) ctx.Logger->User(fmt::format("seq {}", next));
      if (!WaitUntil([&] { return delivered_count.load() >= next; }, 20s)) {
        writer_stalled = true;
        break;
      }
    }
    return types::NewExecutionResult();
  };
  Run(Mobile(1, 5000, {"custom"}));
  ASSERT_FALSE(writer_stalled.load());
  std::vector<int> expected(kTotal);
  std::iota(expected.begin(), expected.end(), 0);
  JoinMonitor();
  std::lock_guard lock(mu);
  EXPECT_EQ(delivered, expected);
}

}  // namespace
}  // namespace macro
