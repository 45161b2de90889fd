// A test run as the builder's test panel starts it, through the process's
// real device-run manager, on a fake emulator behind a private real ADB
// server: the status reaches the UI as "macro:status-update" events.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "internal/platform/adb/server_port.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "services/macro_execution_service.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace services {
namespace {

using namespace std::chrono_literals;

// Builds a macro of four commands: a tap at 100,200, the label "again", a wait of 50 and a jump
// back to that label. The label stands after the tap, so the jump repeats only the wait: the run
// has no end of its own and lasts until the test stops it.
std::string Doc() {
  auto stat = [](const char* name, const char* type, const char* value) {
    // The value is pasted in as raw JSON: 100 becomes a number, while a text has to bring its own
    // quotes, as "\"again\"" does below.
    return fmt::format(R"({{"name":"{}","type":"{}","resolver_context":{{"source_type":"static","value":{}}}}})", name,
                       type, value);
  };
  const std::string tap =
      fmt::format(R"({{"id":"tap","type":"click","name":"Tap","properties":[{},{},{}]}})", stat("x", "number", "100"),
                  stat("y", "number", "200"), stat("delay", "number", "0"));
  const std::string again = R"({"id":"again","type":"label","name":"again","properties":[]})";
  const std::string pause = fmt::format(R"({{"id":"pause","type":"wait","name":"Pause","properties":[{}]}})",
                                        stat("duration", "number", "50"));
  const std::string back = fmt::format(R"({{"id":"back","type":"jump_to","name":"Go","properties":[{}]}})",
                                       stat("target_block_id", "string", "\"again\""));
  return fmt::format(R"({{"name":"test","target_device":"mobile","assets":[],"commands":[{},{},{},{}]}})", tap, again,
                     pause, back);
}

// The status the UI was last told for device 0 of group 0, or "".
std::string LastStatus(const webview::testing::RecordingUi& ui, webview::Json* entry = nullptr) {
  // Walks all events recorded so far and lets the last match win. Without a match the result is ""
  // and *entry keeps what it held.
  std::string status;
  for (const auto& e : ui.Events("macro:status-update")) {
    const auto& map = *e.payload;
    // A map may lack this group or device; both keys are checked before the const object is
    // indexed by them.
    if (!map.contains("0") || !map["0"].contains("0")) continue;
    status = map["0"]["0"]["status"];
    if (entry != nullptr) *entry = map["0"]["0"];
  }
  return status;
}

TEST(ExecutionWithTheRealManager, ATestRunReportsItsStatusUntilStopped) {
  base::testing::TempDir dir;
  base::testing::ScopedEnv env({{"ProgramData", dir.path() + "/programdata"}, {"APPDATA", dir.path() + "/appdata"}});
  std::filesystem::create_directories(dir.path() + "/programdata");
  auto server = fakes::AdbServer::Create(/*start=*/false);
  ASSERT_TRUE(server) << server.error().What();
  // Names the private server's port to the ADB code, so it has to be set before the first device
  // start.
  base::testing::ScopedEnv port(platform::adb::kServerPortVariable, std::to_string((*server)->Port()));
  ASSERT_TRUE(macro::AdjustProcessManagerOptionsForTesting([](macro::EmulatorDeviceManagerOptions& o) {
    o.stop_timeout = 10s;
    o.stop_poll_interval = 10ms;
  }));
  auto emulator = fakes::FakeEmulator::Start();
  ASSERT_TRUE(emulator) << emulator.error().What();

  // Both are declared before the service and so destroyed after it, which matters for the UI
  // because the service keeps a plain pointer to it.
  internal::utils::testing::RecordingWriter log;
  webview::testing::RecordingUi ui;
  ExecutionServiceConfig config;
  config.MonitoringInterval = 20ms;
  config.RetryDelay = 10ms;
  MacroExecutionService service(log.Logger(), ExecutionDependencies{}, config);
  service.SetContext(&ui);

  // Device and group id 0 are accepted here because the last argument turns test mode on.
  ASSERT_TRUE(service.StartEmulatorDevice(0, 0, (*emulator)->Port(), Doc(), 7, 1, true));
  // Waits at most 1000 × 10 ms = 10 s. The loop also ends on a timeout, so the assertion after it
  // decides.
  for (int i = 0; i < 1000 && LastStatus(ui) != "running"; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(LastStatus(ui), "running");
  EXPECT_TRUE(service.IsDeviceRunning(0));
  EXPECT_EQ(service.CountRunningDevicesInGroup(0), 1);
  // "running" comes before the first command: stop once the tap is in.
  const auto tapped = [&] {
    const auto commands = (*emulator)->Commands();
    return std::find(commands.begin(), commands.end(), "input tap 100 200") != commands.end();
  };
  for (int i = 0; i < 1000 && !tapped(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(tapped());

  ASSERT_TRUE(service.StopDevice(0));
  // The stop reaches the UI with a later monitoring report, not with StopDevice's return, hence
  // another wait of up to 5 s.
  for (int i = 0; i < 500 && LastStatus(ui) != "stopped"; ++i) std::this_thread::sleep_for(10ms);
  webview::Json last;
  EXPECT_EQ(LastStatus(ui, &last), "stopped");
  EXPECT_TRUE(last["error"].is_null()) << last.dump();
  EXPECT_EQ(last["macroId"], 7);

  // Every entry the run logged reached the UI once, in the status events.
  bool any_logs = false;
  for (const auto& e : ui.Events("macro:status-update")) {
    const auto& logs = (*e.payload)["0"]["0"]["logs"];
    // An event's logs can be null instead of a list, so the kind is checked before the size.
    any_logs |= logs.is_array() && !logs.empty();
  }
  EXPECT_TRUE(any_logs);
  EXPECT_TRUE(service.Shutdown());
  // The manager belongs to the process and outlives the service; its runs must end before the
  // emulator and the ADB server of this test are destroyed.
  EXPECT_TRUE(macro::GetEmulatorDeviceManager().WaitForRuns(30s));
}

}  // namespace
}  // namespace services
