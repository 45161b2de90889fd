#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pkg/macro/device_manager.h"
#include "pkg/macro/run_test_util.h"

namespace macro {
namespace {

using namespace std::chrono_literals;
using testing::MacroJson;
using testing::World;

constexpr int kThreads = 16;
constexpr uint32_t kDevices = 12;
constexpr int kPorts = 6;
constexpr int64_t kFirstPort = 6000;
constexpr auto kDuration = 2500ms;

// Sixteen host threads start, stop and query runs on a few shared device
// identifiers and ports, with stops that time out while connections are
// being made, while the monitor delivers every millisecond and is replaced
// now and then. No port is ever connected twice at once, nothing deadlocks,
// and every run ends.
TEST(DeviceManagerConcurrencyTest, StartsStopsAndQueriesFromManyThreads) {
  World world;
  world.connect_failure_pause = 2ms;
  world.failing_ports = {static_cast<uint16_t>(kFirstPort + kPorts - 1)};
  std::atomic<int> connect_delay{0};
  world.before_connect = [&](uint16_t) {
    // Connections in progress while stops time out.
    std::this_thread::sleep_for(std::chrono::microseconds(connect_delay.fetch_add(700) % 3000));
  };

  EmulatorDeviceManagerOptions options;
  options.backends = world.Backends();
  options.logger = internal::utils::Logger();
  options.stop_timeout = 1ms;
  options.stop_poll_interval = 1ms;
  auto manager = std::make_unique<EmulatorDeviceManager>(std::move(options));

  std::atomic<int> deliveries{0};
  // The raw pointer: a last callback may still run while the manager's
  // destructor waits for the monitor's task.
  EmulatorDeviceManager* const m = manager.get();
  auto callback = [&deliveries, m](DeviceStatusMap map) {
    deliveries.fetch_add(1);
    for (const auto& [group, devices] : map) (void)m->CountRunningDevicesInGroup(group);
  };
  manager->StartMonitoring(callback, 1ms);

  const std::vector<std::vector<std::string>> programs = {
      {"noop"},        {"wait_short"},        {"block_short", "tap"}, {"tap", "wait_short", "noop"},
      {"block_short"}, {"tap", "block_short"}};
  std::atomic<int> starts{0}, stops{0}, refusals{0};
  auto body = [&](int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    const auto until = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < until) {
      const uint32_t id = rng() % kDevices;
      const int op = static_cast<int>(rng() % 100);
      if (op < 35) {
        const bool desktop = rng() % 10 == 0;
        const auto& kinds = programs[rng() % programs.size()];
        EmulatorDeviceConfig config{id,
                                    id % 3,
                                    desktop ? 0 : kFirstPort + static_cast<int64_t>(rng() % kPorts),
                                    MacroJson(desktop ? "desktop" : "mobile", kinds),
                                    id,
                                    desktop ? "desktop" : "mobile",
                                    desktop ? 0 : -1,
                                    "",
                                    static_cast<int64_t>(rng() % 3)};
        auto st = manager->StartEngineDevice(base::Context::Background(), config, [](uint32_t, uint32_t) {});
        (st ? starts : refusals).fetch_add(1);
      } else if (op < 55) {
        if (manager->StopEngineDevice(id)) stops.fetch_add(1);
      } else if (op < 57 && seed == 0) {
        manager->StartMonitoring(callback, 1ms);
      } else {
        (void)manager->GetDeviceStatus(id);
        (void)manager->IsDeviceRunning(id);
        (void)manager->CountRunningDevices();
        (void)manager->GetGroupInfo(id % 3);
        if (op % 7 == 0) manager->ClearDeviceLogs(id);
        (void)manager->GetDeviceLogs(id);
        (void)manager->IsDeviceInGroup(id, id % 3);
      }
    }
  };

  auto finished = std::async(std::launch::async, [&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(body, i);
    for (auto& t : threads) t.join();
  });
  if (finished.wait_for(120s) != std::future_status::ready) {
    std::fprintf(stderr, "host threads did not finish: deadlock\n");
    std::abort();
  }

  ASSERT_TRUE(manager->WaitForRuns(60s));
  EXPECT_EQ(world.port_violations.load(), 0);
  EXPECT_GT(starts.load(), 0);
  EXPECT_GT(stops.load(), 0);
  EXPECT_GT(refusals.load(), 0);
  EXPECT_GT(deliveries.load(), 0);
  for (uint32_t id = 0; id < kDevices; ++id) {
    auto archived = manager->IsDeviceArchived(id);
    if (archived) {
      EXPECT_TRUE(*archived) << id;
    }
  }
  manager->StopMonitoring();
  manager.reset();
  std::printf("starts=%d stops=%d refusals=%d deliveries=%d\n", starts.load(), stops.load(), refusals.load(),
              deliveries.load());
}

}  // namespace
}  // namespace macro
