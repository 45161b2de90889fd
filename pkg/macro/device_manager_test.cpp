#include "pkg/macro/device_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pkg/macro/assets_test_util.h"
#include "pkg/macro/run_test_util.h"

namespace macro {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::EntryLines;
using ::testing::HasSubstr;
using testing::MacroJson;
using ::testing::Not;
using ::testing::StartsWith;
using testing::WaitUntil;
using testing::World;

EmulatorDeviceConfig Mobile(uint32_t id, int64_t port, std::vector<std::string> kinds, uint32_t group = 1,
                            uint32_t macro_id = 11) {
  return EmulatorDeviceConfig{id, group, port, MacroJson("mobile", kinds), macro_id, "mobile", -1, "", 1};
}

EmulatorDeviceConfig Desktop(uint32_t id, std::vector<std::string> kinds, uint32_t group = 0) {
  return EmulatorDeviceConfig{id, group, 0, MacroJson("desktop", kinds), 12, "desktop", 0, "Monitor 0", 1};
}

// One manager over one fake world; the world outlives the manager, whose
// destructor waits for the runs.
struct Harness {
  explicit Harness(std::chrono::nanoseconds stop_timeout = 5s, std::shared_ptr<testing::RecordingWriter> writer = {},
                   const std::function<void(World&)>& setup = {}) {
    if (setup) setup(world);
    EmulatorDeviceManagerOptions options;
    options.backends = world.Backends();
    options.logger =
        writer ? internal::utils::Logger({writer}, internal::utils::Level::kTrace) : internal::utils::Logger();
    options.backends.logger = internal::utils::Logger();
    options.stop_timeout = stop_timeout;
    options.stop_poll_interval = 2ms;
    manager = std::make_unique<EmulatorDeviceManager>(std::move(options));
  }
  ~Harness() {
    world.gate.Open();
    EXPECT_TRUE(manager->WaitForRuns(20s));
  }

  base::Status Start(const EmulatorDeviceConfig& config, OnStoppedCallback on_stopped = {}) {
    return manager->StartEngineDevice(base::Context::Background(), config, std::move(on_stopped));
  }
  // The stored status, final ones included (GetGroupInfo shows it unmasked).
  std::string Stored(uint32_t group, uint32_t id) {
    auto info = manager->GetGroupInfo(group);
    if (!info.contains(group) || !info[group].contains(id)) return "<none>";
    return info[group][id].CurrentStatus;
  }
  bool WaitStatus(uint32_t id, std::string_view status) {
    return WaitUntil([&] {
      auto s = manager->GetDeviceStatus(id);
      return s && *s == status;
    });
  }
  bool WaitArchived(uint32_t id) {
    return WaitUntil([&] {
      auto a = manager->IsDeviceArchived(id);
      return a && *a;
    });
  }
  std::vector<std::string> Lines(uint32_t id) { return EntryLines(manager->GetDeviceLogs(id).value()); }

  World world;
  std::unique_ptr<EmulatorDeviceManager> manager;
};

TEST(DeviceManagerTest, StartRefusals) {
  struct Case {
    std::string name;
    EmulatorDeviceConfig first;
    EmulatorDeviceConfig second;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases = {
      {"same device", Mobile(1, 5000, {"block"}), Mobile(1, 5001, {"noop"}), "device 1 is already running"},
      {"same port", Mobile(1, 5000, {"block"}), Mobile(2, 5000, {"noop"}),
       "port 5000 is already in use by another device"},
      {"other port", Mobile(1, 5000, {"block"}), Mobile(2, 5001, {"noop"}), ""},
      {"desktop same device", Desktop(0, {"block"}), Desktop(0, {"noop"}), "device 0 is already running"},
      {"desktop port 0", Desktop(0, {"block"}), Desktop(5, {"noop"}), "port 0 is already in use by another device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.Start(c.first));
    ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
    auto st = h.Start(c.second);
    if (c.error.empty()) {
      EXPECT_TRUE(st);
      continue;
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(), c.error);
    // The refusal left the first run alone.
    EXPECT_EQ(*h.manager->GetDeviceStatus(c.first.ID), "running");
    EXPECT_FALSE(h.manager->IsDeviceArchived(c.second.ID).value_or(false));
  }
}

TEST(DeviceManagerTest, ArchivedRecordIsReplacedAndListedOnce) {
  auto writer = std::make_shared<testing::RecordingWriter>();
  Harness h(5s, writer);
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"}, 1, 10)));
  ASSERT_TRUE(h.WaitArchived(1));
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"}, 1, 20)));
  ASSERT_TRUE(h.manager->WaitForRuns(10s));
  EXPECT_EQ(h.manager->GetGroupInfo(1)[1][1].MacroID, 20u);
  ASSERT_TRUE(h.manager->CountRunningDevicesInGroup(1));
  EXPECT_THAT(writer->Lines(), Contains(HasSubstr("Counted running devices in group module=device_manager groupId=1 "
                                                  "runningCount=0 totalDevices=1")));
}

TEST(DeviceManagerTest, CompletedRunWalksTheStatusesAndCallsBack) {
  Harness h;
  std::promise<std::pair<uint32_t, uint32_t>> stopped;
  ASSERT_TRUE(
      h.Start(Mobile(7, 5000, {"count"}, 3, 42), [&](uint32_t id, uint32_t port) { stopped.set_value({id, port}); }));
  auto future = stopped.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), std::make_pair(7u, 5000u));
  ASSERT_TRUE(h.WaitArchived(7));

  auto lines = h.Lines(7);
  std::vector<std::string> statuses;
  for (const auto& line : lines) {
    if (line.starts_with("INFO Device status changed to: ") || line == "INFO Starting device..." ||
        line == "INFO Macro completed successfully") {
      statuses.push_back(line);
    }
  }
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"INFO Starting device...", "INFO Device status changed to: downloading_assets",
                                      "INFO Device status changed to: connecting",
                                      "INFO Device status changed to: running", "INFO Macro completed successfully"}));
  EXPECT_THAT(lines, Contains("INFO Device registered successfully in group 3"));
  EXPECT_EQ(*h.manager->GetDeviceStatus(7), "stopped");
  EXPECT_FALSE(h.manager->IsDeviceRunning(7));
  EXPECT_EQ(h.manager->GetLastError(7).value(), std::nullopt);
  auto info = h.manager->GetGroupInfo(3)[3][7];
  EXPECT_EQ(info.MacroID, 42u);
  EXPECT_EQ(h.world.executions.load(), 1);
  // Entries carry the device and group identifiers.
  auto logs = h.manager->GetDeviceLogs(7).value();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.front().Metadata.DeviceID, "7");
  EXPECT_EQ(logs.front().Metadata.GroupID, "3");
}

TEST(DeviceManagerTest, FailedRunEndsInErrorAndReportsStoppedOnceArchived) {
  Harness h;
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"fail"})));
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(*h.manager->GetDeviceStatus(1), "stopped");
  EXPECT_EQ(h.Stored(1, 1), "error");
  auto last = h.manager->GetLastError(1).value();
  ASSERT_TRUE(last.has_value());
  EXPECT_THAT(last->What(), StartsWith("macro execution failed on run 1: "));
  EXPECT_THAT(h.Lines(1), Contains("ERROR Macro execution failed: " + last->What()));
}

TEST(DeviceManagerTest, StopRefusals) {
  Harness h;
  EXPECT_EQ(h.manager->StopEngineDevice(9).error().What(), "device 9 not found");

  testing::Gate downloads;
  h.world.download_hook = [&] { downloads.Wait(); };
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"})));
  ASSERT_TRUE(WaitUntil([&] { return downloads.Waiting() == 1; }));
  auto st = h.manager->StopEngineDevice(1);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "device 1 is not running (current status: downloading_assets)");
  EXPECT_THAT(h.Lines(1), Contains("WARN Stop request rejected - device status is downloading_assets"));
  downloads.Open();
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(h.manager->StopEngineDevice(1).error().What(), "device 1 is not running (current status: stopped)");
}

// The interpreter answers the stop with its cancellation error: that is the
// user's stop, recorded as such, not a failure.
TEST(DeviceManagerTest, StopCancelsTheRunAndEndsItStopped) {
  Harness h;
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"wait"})));
  ASSERT_TRUE(WaitUntil([&] { return h.world.waiting.load() == 1; }));
  ASSERT_TRUE(h.manager->StopEngineDevice(1));
  EXPECT_EQ(h.Stored(1, 1), "stopped");
  auto lines = h.Lines(1);
  EXPECT_THAT(lines, Contains("INFO Initiating device shutdown sequence"));
  EXPECT_THAT(lines, Contains("DEBUG Canceling device context"));
  EXPECT_THAT(lines, Contains("DEBUG Waiting for device operations to complete"));
  EXPECT_THAT(lines, Contains("INFO Device stopped by user request"));
  EXPECT_THAT(lines, Contains("INFO Device shutdown completed successfully"));
  EXPECT_THAT(lines, Not(Contains(StartsWith("ERROR Macro execution failed"))));
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(*h.manager->GetDeviceStatus(1), "stopped");
  EXPECT_EQ(h.Stored(1, 1), "stopped");
  EXPECT_EQ(h.manager->GetLastError(1).value(), std::nullopt);
}

// Whatever else ends a run while it is being stopped is still a failure.
TEST(DeviceManagerTest, AFailureDuringAStopStillEndsInError) {
  Harness h;
  // Holds the run after the task's "running", then fails its set-up.
  h.world.asset_factory_hook = [&] { h.world.gate.Wait(); };
  h.world.asset_factory_error = base::Error("disk full");
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"})));
  ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
  auto stop = std::async(std::launch::async, [&] { return h.manager->StopEngineDevice(1); });
  ASSERT_TRUE(h.WaitStatus(1, "stopping"));
  h.world.gate.Open();
  EXPECT_TRUE(stop.get());
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(h.Stored(1, 1), "error");
  EXPECT_EQ(h.manager->GetLastError(1).value()->What(), "failed to initialize asset downloader: disk full");
  EXPECT_THAT(h.Lines(1), Contains("ERROR Macro execution failed: failed to initialize asset downloader: disk full"));
  EXPECT_THAT(h.Lines(1), Not(Contains("INFO Device stopped by user request")));
}

TEST(DeviceManagerTest, SecondStopIsRefusedAndAnUnnoticedStopEndsStopped) {
  Harness h;
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"block"})));
  ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
  auto first = std::async(std::launch::async, [&] { return h.manager->StopEngineDevice(1); });
  ASSERT_TRUE(h.WaitStatus(1, "stopping"));
  EXPECT_EQ(h.manager->StopEngineDevice(1).error().What(), "device 1 is not running (current status: stopping)");
  EXPECT_EQ(h.Start(Mobile(1, 5000, {"noop"})).error().What(), "device 1 is already running");
  h.world.gate.Open();
  EXPECT_TRUE(first.get());
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(h.Stored(1, 1), "stopped");
  EXPECT_THAT(h.Lines(1), Contains("INFO Device stopped by user request"));
}

TEST(DeviceManagerTest, StopTimesOutThenTheRunsOwnEndReplacesTheError) {
  Harness h(50ms);
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"block"})));
  ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
  auto st = h.manager->StopEngineDevice(1);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "timeout waiting for device 1 to stop");
  EXPECT_EQ(*h.manager->GetDeviceStatus(1), "error");
  EXPECT_EQ(h.manager->GetLastError(1).value()->What(), "timeout waiting for device 1 to stop");
  EXPECT_THAT(h.Lines(1), Contains("ERROR Device shutdown timed out: timeout waiting for device 1 to stop"));
  h.world.gate.Open();
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_EQ(h.Stored(1, 1), "stopped");
  EXPECT_THAT(h.Lines(1), Contains("INFO Macro completed successfully"));
}

// The engine's own status changes never undo a user's stop, nor bring a run
// back to life after its stop timed out.
TEST(DeviceManagerTest, EngineStatusNeverOverwritesAStop) {
  for (std::chrono::milliseconds timeout : {5000ms, 50ms}) {
    SCOPED_TRACE(timeout.count());
    Harness h(timeout);
    // Holds the run after the task's "running", before the engine's statuses.
    h.world.asset_factory_hook = [&] { h.world.gate.Wait(); };
    ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"})));
    ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
    ASSERT_EQ(*h.manager->GetDeviceStatus(1), "running");
    auto stop = std::async(std::launch::async, [&] { return h.manager->StopEngineDevice(1); });
    ASSERT_TRUE(WaitUntil([&] { return h.manager->GetDeviceStatus(1).value_or("") != "running"; }));
    if (timeout == 50ms) {
      EXPECT_FALSE(stop.get());
    }
    h.world.gate.Open();
    ASSERT_TRUE(h.WaitArchived(1));
    if (timeout == 5000ms) {
      EXPECT_TRUE(stop.get());
    }
    auto lines = h.Lines(1);
    EXPECT_THAT(lines, Not(Contains(StartsWith("INFO Device status changed to: "))));
    // The stopped run's connection is refused with the stop's cancellation:
    // the user's stop; after a timed-out stop the run stays "error".
    EXPECT_EQ(h.Stored(1, 1), timeout == 5000ms ? "stopped" : "error");
  }
}

TEST(DeviceManagerTest, HeldConnectionKeepsItsPortAfterATimedOutStop) {
  Harness h(50ms);
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"block"})));
  ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 1; }));
  ASSERT_FALSE(h.manager->StopEngineDevice(1));
  ASSERT_EQ(*h.manager->GetDeviceStatus(1), "error");
  EXPECT_EQ(h.Start(Mobile(2, 5000, {"noop"})).error().What(), "port 5000 is already in use by another device");
  EXPECT_EQ(h.Start(Mobile(1, 5001, {"noop"})).error().What(), "device 1 is already running");
  h.world.gate.Open();
  ASSERT_TRUE(h.WaitArchived(1));
  EXPECT_TRUE(h.Start(Mobile(2, 5000, {"noop"})));
  ASSERT_TRUE(h.manager->WaitForRuns(10s));
  EXPECT_EQ(h.world.port_violations.load(), 0);
}

TEST(DeviceManagerTest, StartIsAcceptedDuringThePauseAfterAFailedConnection) {
  Harness h(5s, {}, [](World& w) {
    w.failing_ports = {5001};
    w.connect_failure_pause = 300ms;
  });

  std::mutex mu;
  std::vector<std::pair<uint32_t, uint32_t>> stopped;
  auto record = [&](uint32_t id, uint32_t port) {
    std::lock_guard lock(mu);
    stopped.emplace_back(id, port);
  };
  ASSERT_TRUE(h.Start(Mobile(1, 5001, {"noop"}), record));
  ASSERT_TRUE(h.WaitStatus(1, "error"));
  EXPECT_FALSE(h.manager->IsDeviceRunning(1));
  ASSERT_TRUE(h.Start(Mobile(1, 5002, {"noop"}), record));
  ASSERT_TRUE(h.manager->WaitForRuns(10s));
  std::lock_guard lock(mu);
  std::sort(stopped.begin(), stopped.end());
  EXPECT_EQ(stopped, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5001}, {1, 5002}}));
}

TEST(DeviceManagerTest, FaultInsideTheRunIsContained) {
  struct Case {
    std::function<void()> hook;
    std::string error;
  };
  std::vector<Case> cases = {
      {[] { throw std::runtime_error("kaboom"); }, "panic: kaboom"},
      {[] { throw 42; }, "panic: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Harness h;
    h.world.asset_factory_hook = c.hook;
    std::atomic<int> called{0};
    // A host callback that throws does not bring the task down either.
    ASSERT_TRUE(h.Start(Mobile(1, 5000, {"noop"}), [&](uint32_t, uint32_t) {
      called.fetch_add(1);
      throw std::runtime_error("host fault");
    }));
    ASSERT_TRUE(h.manager->WaitForRuns(10s));
    EXPECT_EQ(called.load(), 1);
    EXPECT_TRUE(*h.manager->IsDeviceArchived(1));
    EXPECT_EQ(h.Stored(1, 1), "error");
    EXPECT_EQ(h.manager->GetLastError(1).value()->What(), c.error);
    EXPECT_THAT(h.Lines(1), Contains("ERROR Device crashed unexpectedly: " + c.error));
    EXPECT_TRUE(h.Start(Mobile(2, 5001, {"noop"})));
  }
}

TEST(DeviceManagerTest, CountsAndQueries) {
  Harness h;
  ASSERT_TRUE(h.Start(Desktop(0, {"block"}, 0)));
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"block"}, 0)));
  ASSERT_TRUE(WaitUntil([&] { return h.world.gate.Waiting() == 2; }));
  EXPECT_EQ(h.manager->CountRunningDevices(), 1);
  EXPECT_EQ(h.manager->CountRunningDevicesInGroup(0).value(), 2);
  EXPECT_TRUE(h.manager->IsDeviceRunning(0));
  EXPECT_EQ(h.manager->CountRunningDevicesInGroup(9).error().What(), "group 9 not found");
  EXPECT_TRUE(h.manager->GetGroupInfo(9).empty());
  EXPECT_EQ(h.manager->IsDeviceInGroup(1, 9).error().What(), "group 9 not found");
  EXPECT_TRUE(h.manager->IsDeviceInGroup(1, 0).value());
  EXPECT_FALSE(h.manager->IsDeviceInGroup(5, 0).value());
  EXPECT_EQ(h.manager->GetDeviceStatus(77).error().What(), "device 77 not found");
  EXPECT_EQ(h.manager->GetDeviceLogs(77).error().What(), "device 77 not found");
  EXPECT_EQ(h.manager->GetLastError(77).error().What(), "device 77 not found");
  EXPECT_EQ(h.manager->IsDeviceArchived(77).error().What(), "device 77 not found");
  EXPECT_FALSE(h.manager->IsDeviceRunning(77));
  h.manager->ClearDeviceLogs(77);

  h.manager->ClearDeviceLogs(1);
  auto info = h.manager->GetGroupInfo(0);
  ASSERT_TRUE(info[0][1].LatestLogs.has_value());
  EXPECT_TRUE(info[0][1].LatestLogs->empty());
  EXPECT_FALSE(info[0][0].LatestLogs->empty());
  h.world.gate.Open();
  ASSERT_TRUE(h.manager->WaitForRuns(10s));
  EXPECT_EQ(h.manager->CountRunningDevices(), 0);
  EXPECT_EQ(h.manager->CountRunningDevicesInGroup(0).value(), 0);
}

TEST(DeviceManagerTest, DeviceMovedToAnotherGroupStaysListedInBoth) {
  Harness h;
  ASSERT_TRUE(h.Start(Mobile(4, 5000, {"noop"}, 1, 10)));
  ASSERT_TRUE(h.WaitArchived(4));
  ASSERT_TRUE(h.Start(Mobile(4, 5000, {"noop"}, 2, 20)));
  ASSERT_TRUE(h.manager->WaitForRuns(10s));
  EXPECT_TRUE(h.manager->IsDeviceInGroup(4, 1).value());
  EXPECT_TRUE(h.manager->IsDeviceInGroup(4, 2).value());
  EXPECT_EQ(h.manager->GetGroupInfo(1)[1][4].MacroID, 20u);
}

// Stop cancels every run still going and stops the poller; Join then sees
// every task end, and each run ends archived with its callback called.
TEST(DeviceManagerTest, StopCancelsEveryRunAndJoinWaitsForTheirTasks) {
  Harness h;
  std::atomic<int> stopped{0};
  auto count = [&](uint32_t, uint32_t) { stopped.fetch_add(1); };
  h.manager->StartMonitoring([](DeviceStatusMap) {}, 1ms);
  ASSERT_TRUE(h.Start(Mobile(1, 5000, {"wait"}), count));
  ASSERT_TRUE(h.Start(Mobile(2, 5001, {"wait"}), count));
  ASSERT_TRUE(WaitUntil([&] { return h.world.waiting.load() == 2; }));
  EXPECT_FALSE(h.manager->Join(1ms));
  h.manager->Stop();
  ASSERT_TRUE(h.manager->Join(20s));
  EXPECT_EQ(h.manager->ActiveRuns(), 0);
  EXPECT_EQ(stopped.load(), 2);
  for (uint32_t id : {1u, 2u}) {
    EXPECT_TRUE(h.manager->IsDeviceArchived(id).value());
    EXPECT_EQ(h.Stored(1, id), "error");
  }
}

}  // namespace
}  // namespace macro
