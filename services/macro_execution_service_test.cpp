/*
 * Drives the execution service against a scripted runner and checks both the errors callers get
 * back and the events the UI receives. The fixture builds a new service for each test, whose group
 * lookup knows only id "4" and whose macros are made up from their id. A test scripts the runner's
 * answers and the group through plain fields, makes its calls, then reads the recorded starts and
 * events. Delays of a few milliseconds keep the retry and bulk paths quick.
 */
#include "services/macro_execution_service.h"

#include <gtest/gtest.h>

#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"

namespace services {
namespace {

using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

// A scripted device-run manager.
struct FakeRunner : DeviceRunner {
  // Held by the start, stop and status calls. It is not recursive, and on_start runs under it, so
  // a scripted answer must not call back into those methods.
  std::mutex mu;
  std::vector<macro::EmulatorDeviceConfig> starts;
  std::function<base::Status(const macro::EmulatorDeviceConfig&)> on_start = [](const auto&) { return base::Ok(); };
  // Device id to status text. A missing id means the runner has never heard of the device, which
  // fails differently from one that is "stopped".
  std::map<uint32_t, std::string> status;
  macro::DeviceStatusMap group_info;
  // The callback of the last StartMonitoring, null while nothing is monitored; a test calls it to
  // play the engine's report.
  macro::MonitoringCallback monitor;

  base::Status StartEngineDevice(const base::Context&, const macro::EmulatorDeviceConfig& c,
                                 macro::OnStoppedCallback) override {
    std::lock_guard lock(mu);
    // Recorded before the answer is known, so refused attempts count too: a start refused twice
    // leaves two entries.
    starts.push_back(c);
    auto st = on_start(c);
    if (st) status[c.ID] = "running";
    return st;
  }
  base::Status StopEngineDevice(uint32_t id) override {
    std::lock_guard lock(mu);
    auto it = status.find(id);
    if (it == status.end()) return base::Fail(base::Errorf("device {} not found", id));
    // The text matters: StopsAndTheirFailures expects it unchanged in the returned error and
    // behind a prefix in the events.
    if (it->second != "running") {
      return base::Fail(base::Errorf("device {} is not running (current status: {})", id, it->second));
    }
    it->second = "stopped";
    return base::Ok();
  }
  base::Result<macro::DeviceStatus> GetDeviceStatus(uint32_t id) override {
    std::lock_guard lock(mu);
    auto it = status.find(id);
    if (it == status.end()) return base::Fail(base::Errorf("device {} not found", id));
    return it->second;
  }
  // Looks the id up first, because status[id] alone would insert an empty status and turn a later
  // "not found" into "not running".
  bool IsDeviceRunning(uint32_t id) override { return status.contains(id) && status[id] == "running"; }
  int CountRunningDevices() override { return int(status.size()); }
  base::Result<int> CountRunningDevicesInGroup(uint32_t g) override {
    // Id 99 stands for a group whose count fails, which lets a test see the service turn that
    // error into 0.
    if (g == 99) return base::Fail("group 99 not found");
    return 2;
  }
  macro::DeviceStatusMap GetGroupInfo(uint32_t) override { return group_info; }
  void ClearDeviceLogs(uint32_t) override {}
  void StartMonitoring(macro::MonitoringCallback cb, std::chrono::nanoseconds) override { monitor = std::move(cb); }
  void StopMonitoring() override { monitor = nullptr; }
};

// The service is the last member and so is destroyed first, while the runner, the UI and the group
// that its callbacks reach through this are still alive.
struct ExecutionTest : ::testing::Test {
  RecordingWriter log;
  RecordingUi ui;
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  GroupForRun group;
  std::unique_ptr<MacroExecutionService> service;

  void SetUp() override {
    ExecutionDependencies deps;
    deps.runner = runner;
    // The service passes the id in decimal, so group 4 arrives as "4". The group is copied at each
    // call, and a test may change it between calls.
    deps.get_group = [this](const std::string& id) -> base::Result<GroupForRun> {
      if (id != "4") return base::Fail("group not found");
      return group;
    };
    deps.get_translated_macro = [](uint32_t id) -> base::Result<webview::Json> {
      return webview::Json{{"name", fmt::format("macro {}", id)}};
    };
    ExecutionServiceConfig config;
    config.RetryDelay = std::chrono::milliseconds(1);
    config.DeviceStartDelay = std::chrono::milliseconds(1);
    config.ShutdownTimeout = std::chrono::milliseconds(300);
    config.StopPollInterval = std::chrono::milliseconds(5);
    service = std::make_unique<MacroExecutionService>(log.Logger(), std::move(deps), config);
    service->SetContext(&ui);
  }

  // Collects one field of each event with that name, in the order sent. dump() keeps the quotes of
  // a text, hence the expected "\"error\"".
  std::vector<std::string> EventTypes(std::string_view name, const char* key) {
    std::vector<std::string> out;
    for (const auto& e : ui.Events(name)) out.push_back((*e.payload)[key].dump());
    return out;
  }
};

// Zero ids pass only in test mode, and port 0 fails even there. Outside test mode a zero group is
// enough to refuse device 3.
TEST_F(ExecutionTest, ParameterTable) {
  struct Case {
    uint32_t device, group;
    int64_t port;
    bool test;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {0, 0, 5555, true, ""},
           {0, 0, 5555, false, "invalid device parameters: deviceID=0, groupID=0, portNumber=5555"},
           {0, 0, 0, true, "invalid device parameters: deviceID=0, groupID=0, portNumber=0"},
           {3, 0, 5555, false, "invalid device parameters: deviceID=3, groupID=0, portNumber=5555"},
           {3, 2, 5555, false, ""},
       }) {
    auto st = service->StartEmulatorDevice(c.device, c.group, c.port, "{}", 7, 1, c.test);
    EXPECT_EQ(st ? "" : st.error().What(), c.error);
  }
  // Only the first and the last row reach the runner. An emulator start carries -1 as its monitor
  // index, where a desktop start carries the display.
  EXPECT_EQ(runner->starts.size(), 2u);
  EXPECT_EQ(runner->starts[0].DeviceType, "mobile");
  EXPECT_EQ(runner->starts[0].MonitorIndex, -1);

  auto empty = service->StartDevice(1, 1, 5555, "", 7, "mobile", -1, 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().What(), "invalid macro definition: macroJSON is empty");
  EXPECT_TRUE(ui.Events("device:event").empty());
}

// One retry makes two runner starts and four events: error, retrying, error and a closing error.
// MaxRetries keeps its default of 1, hence "1/1".
TEST_F(ExecutionTest, ARefusedStartIsRetriedOnce) {
  runner->on_start = [](const auto&) { return base::Fail("device 0 is already running"); };
  auto st = service->StartDesktopDevice("{}", 7, 1);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to start device: device 0 is already running");
  EXPECT_EQ(EventTypes("device:event", "type"),
            (std::vector<std::string>{"\"error\"", "\"retrying\"", "\"error\"", "\"error\""}));
  const auto events = ui.Events("device:event");
  EXPECT_EQ((*events[1].payload)["message"], "Retry attempt 1/1");
  EXPECT_EQ((*events[0].payload)["deviceId"], 0);
  EXPECT_EQ(runner->starts.size(), 2u);
  EXPECT_EQ(runner->starts[0].DeviceType, "desktop");
  EXPECT_EQ(runner->starts[0].MonitorIndex, 1);

  EXPECT_TRUE(service->Shutdown());
  auto after = service->StartDesktopDevice("{}", 7, 1);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().What(), "service is not running");
}

TEST_F(ExecutionTest, GroupStartCountsEachFailure) {
  group.Devices = {{11, "Farm 1", 62001, 5, 3}, {12, "Farm 2", 62011, std::nullopt, 1}, {13, "Farm 3", 62021, 6, 0}};
  auto st = service->StartAllDevicesInGroup(4);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "encountered 1 errors during bulk start");
  const auto progress = ui.Events("bulk:progress-update");
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_NEAR((*progress[0].payload)["progress"].get<double>(), 33.333, 0.01);
  EXPECT_NEAR((*progress[1].payload)["progress"].get<double>(), 66.667, 0.01);
  EXPECT_EQ((*progress[2].payload)["isComplete"], true);
  EXPECT_EQ((*progress[1].payload)["message"], "Starting device Farm 2 (2/3)");
  EXPECT_EQ((*progress[3].payload)["message"], "All devices processed");
  // The closing event belongs to no single device and carries 0. The payload spells its keys
  // deviceId and groupID, with different capitals.
  EXPECT_EQ((*progress[3].payload)["deviceId"], 0);
  EXPECT_EQ((*progress[3].payload)["groupID"], 4);
  const auto errors = ui.Events("bulk:operation-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ((*errors[0].payload)["message"], "device Farm 2 has no macro assigned (nil)");
  ASSERT_EQ(runner->starts.size(), 2u);
  EXPECT_EQ(runner->starts[0].Macro, R"({"name":"macro 5"})");
  EXPECT_EQ(runner->starts[0].RunCount, 3);

  // An empty group is a success that goes straight to 100, with no division by the device count.
  group.Devices.clear();
  EXPECT_TRUE(service->StartAllDevicesInGroup(4));
  EXPECT_EQ(ui.Events("bulk:progress-update").back().payload->at("progress"), 100);
  EXPECT_FALSE(service->StartAllDevicesInGroup(5));  // the group's own error
}

TEST_F(ExecutionTest, StopsAndTheirFailures) {
  runner->status[5] = "stopped";
  runner->status[6] = "running";
  EXPECT_TRUE(service->StopDevice(6));
  auto finished = service->StopDevice(5);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().What(), "device 5 is not running (current status: stopped)");
  EXPECT_EQ(ui.Events("device:event").back().payload->at("message"),
            "failed to stop device: device 5 is not running (current status: stopped)");

  group.Devices = {{5, "A", 1, 1, 1}, {6, "B", 2, 1, 1}};
  // The single stop above left device 6 "stopped"; it has to run again so that device 5 is the
  // only failure of the bulk stop.
  runner->status[6] = "running";
  auto bulk = service->StopAllDevicesInGroup(4);
  ASSERT_FALSE(bulk);
  EXPECT_EQ(bulk.error().What(), "encountered 1 errors during bulk stop");
  EXPECT_EQ(ui.Events("bulk:operation-error").back().payload->at("message"),
            "Failed to stop device: device 5 is not running (current status: stopped)");
}

// Missing logs become null while an emptied list becomes [], and the UI can tell them apart.
// Comparing the dumped text also pins the order of the keys.
TEST_F(ExecutionTest, StatusMapShapes) {
  macro::DeviceStatusInfo quiet{"running", std::nullopt, std::nullopt, 7};
  macro::DeviceStatusInfo cleared{"stopped", std::vector<types::LogEntry>{}, base::Error("boom"), 8};
  runner->group_info = {{4, {{11, quiet}, {12, cleared}}}};
  EXPECT_EQ(service->GetCurrentGroupStatus(4).dump(),
            R"({"4":{"11":{"status":"running","logs":null,"macroId":7,"error":null},)"
            R"("12":{"status":"stopped","logs":[],"macroId":8,"error":"boom"}}})");
  ASSERT_TRUE(runner->monitor);  // monitoring started with the context
  runner->monitor(runner->group_info);
  // The event is there as soon as the callback returns, so no wait is needed.
  ASSERT_EQ(ui.Events("macro:status-update").size(), 1u);
  EXPECT_EQ(ui.Events("macro:status-update")[0].payload->dump(), service->GetCurrentGroupStatus(4).dump());
  EXPECT_EQ(service->CountRunningDevicesInGroup(99), 0);
  EXPECT_EQ(service->CountRunningDevicesInGroup(4), 2);
}

}  // namespace
}  // namespace services
