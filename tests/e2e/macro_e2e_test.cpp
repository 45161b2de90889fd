// Whole macro documents started with StartEngineDevice and watched through
// the status monitor: the engine downloads the template from a loopback
// server, connects the fake emulator through a private real ADB server,
// matches with OpenCV and reads text with the carried Tesseract program.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "internal/commands/atomic/testing/vision.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/adb/client.h"
#include "internal/utils/logger.h"
#include "pkg/macro/device_manager.h"
#include "pkg/macro/engine.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"
#include "tests/fakes/http_server.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds timeout = 60s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What the process shares: its own data folders (tools and engine log under
// ProgramData, the asset cache under APPDATA, "cropped.png" in the working
// folder), one private ADB server and one asset server.
class World : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "macro_e2e_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "programdata");
    std::filesystem::create_directories(root_ / "appdata");
    ::setenv("ProgramData", (root_ / "programdata").c_str(), 1);
    ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);

    auto server = fakes::AdbServer::Create(/*start=*/false);
    ASSERT_TRUE(server) << server.error().What();
    adb_ = std::move(*server);
    auto client = platform::adb::Client::New(fakes::kAdbProgram, static_cast<uint16_t>(adb_->Port()));
    ASSERT_TRUE(client) << client.error().What();
    ASSERT_TRUE(client->StartServer(base::Context()));
    manager_ = std::make_unique<platform::adb::ADBManager>(*client, internal::utils::Logger());

    auto http = fakes::HttpServer::Start();
    ASSERT_TRUE(http) << http.error().What();
    http_ = std::move(*http);
    http_->Serve("/assets/15.png", 200, atomic::testing::EncodePNG(atomic::testing::ButtonTemplate()), "image/png");
  }

  void TearDown() override {
    http_.reset();
    manager_.reset();
    adb_.reset();
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(root_, ec);
  }

  // The engine's wiring with the Android half pointed at the private server.
  macro::EngineBackends Backends() const {
    macro::EngineBackends backends = macro::DefaultEngineBackends();
    platform::adb::ADBManager* manager = manager_.get();
    backends.get_adb_manager = [manager]() -> base::Result<macro::ConnectEmulatorFn> {
      return macro::ConnectEmulatorFn(
          [manager](const base::Context& ctx, uint16_t port) -> base::Result<std::shared_ptr<types::Device>> {
            auto device = manager->ConnectDevice(ctx, port);
            if (!device) return base::Fail(device.error());
            return std::shared_ptr<types::Device>(std::move(*device));
          });
    };
    backends.get_adb_path = []() -> base::Result<std::string> { return std::string(fakes::kAdbProgram); };
    return backends;
  }

  std::string AssetUrl() const { return http_->Url("/assets/15.png"); }

 private:
  std::filesystem::path root_;
  std::filesystem::path old_cwd_;
  std::unique_ptr<fakes::AdbServer> adb_;
  std::unique_ptr<platform::adb::ADBManager> manager_;
  std::unique_ptr<fakes::HttpServer> http_;
};

World* const world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

// A document property with a static value.
std::string Static(const std::string& name, const std::string& type, const std::string& json_value) {
  return fmt::format(R"({{"name": "{}", "type": "{}", "resolver_context": {{"source_type": "static", "value": {}}}}})",
                     name, type, json_value);
}

std::string Reference(const std::string& name, const std::string& block, const std::string& key) {
  return fmt::format(
      R"({{"name": "{}", "type": "string", "resolver_context": {{"source_type": "reference", "target_block_id": "{}", "property_path": "{}"}}}})",
      name, block, key);
}

std::string Variable(const std::string& name, const std::string& variable) {
  return fmt::format(
      R"({{"name": "{}", "type": "string", "resolver_context": {{"source_type": "variable", "target_block_id": "", "property_path": "{}"}}}})",
      name, variable);
}

std::string Command(const std::string& id, const std::string& type, const std::string& name,
                    const std::vector<std::string>& properties) {
  return fmt::format(R"({{"id": "{}", "type": "{}", "name": "{}", "properties": [{}]}})", id, type, name,
                     fmt::join(properties, ", "));
}

std::string Click(const std::string& id, int x, int y) {
  return Command(id, "click", "Tap",
                 {Static("x", "number", std::to_string(x)), Static("y", "number", std::to_string(y)),
                  Static("delay", "number", "0")});
}

std::string Label(const std::string& id) { return Command(id, "label", id, {}); }

std::string JumpIf(const std::string& id, const std::string& left, const std::string& op, double right,
                   const std::string& target) {
  return Command(
      id, "jump_if", "Check",
      {left, Static("operator", "string", "\"" + op + "\""), Static("rightOperand", "number", fmt::format("{}", right)),
       Static("target_block_id", "string", "\"" + target + "\"")});
}

std::string Document(const std::vector<std::string>& commands, bool with_asset = false) {
  std::string assets =
      with_asset ? fmt::format(R"([{{"id": 15, "name": "button", "url": "{}", "hash": ""}}])", world->AssetUrl())
                 : "[]";
  return fmt::format(R"({{"name": "e2e", "target_device": "mobile", "assets": {}, "commands": [{}]}})", assets,
                     fmt::join(commands, ", "));
}

// One device run on a fresh fake emulator, watched by the monitor.
class DeviceRun {
 public:
  explicit DeviceRun(types::Bytes screen) {
    auto fake = fakes::FakeEmulator::Start();
    EXPECT_TRUE(fake) << fake.error().What();
    emulator = std::move(*fake);
    emulator->SetScreenshot(std::move(screen));

    macro::EmulatorDeviceManagerOptions options;
    options.backends = world->Backends();
    options.stop_poll_interval = 10ms;
    manager = std::make_unique<macro::EmulatorDeviceManager>(std::move(options));
    manager->StartMonitoring(
        [this](macro::DeviceStatusMap update) {
          std::lock_guard lock(mu_);
          for (auto& [group, devices] : update) {
            for (auto& [id, info] : devices) {
              statuses_.push_back(info.CurrentStatus);
              if (info.LatestLogs) logs_.insert(logs_.end(), info.LatestLogs->begin(), info.LatestLogs->end());
            }
          }
        },
        5ms);
  }
  ~DeviceRun() {
    EXPECT_TRUE(manager->WaitForRuns(60s));
    // The manager's destructor waits for the monitor's task, whose callback
    // writes into this object's lists.
    manager.reset();
  }

  base::Status Start(const std::string& document) {
    macro::EmulatorDeviceConfig config{kDevice, 4, emulator->Port(), document, 99, "mobile", -1, "", 1};
    return manager->StartEngineDevice(base::Context(), config,
                                      [this](uint32_t id, uint32_t) { stopped.set_value(id); });
  }
  // Waits for the on-stopped callback and the monitor's report of the
  // final status: "stopped" after a completed run, "error" after a failed
  // or stopped one.
  bool WaitEnd(const std::string& final_status = "stopped") {
    if (stopped.get_future().wait_for(120s) != std::future_status::ready) return false;
    return WaitUntil([&] {
      std::lock_guard lock(mu_);
      return !statuses_.empty() && statuses_.back() == final_status;
    });
  }

  // The emulator's input commands, in order.
  std::vector<std::string> Inputs() const {
    std::vector<std::string> inputs;
    for (const std::string& c : emulator->Commands()) {
      if (c.rfind("input ", 0) == 0) inputs.push_back(c);
    }
    return inputs;
  }
  // The monitor's entries of `level` as "message".
  std::vector<std::string> Streamed(const std::string& level) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : logs_) {
      if (e.Level == level) out.push_back(e.Message);
    }
    return out;
  }
  std::vector<std::string> Statuses() const {
    std::lock_guard lock(mu_);
    return statuses_;
  }
  base::OptionalError LastError() { return manager->GetLastError(kDevice).value(); }

  static constexpr uint32_t kDevice = 3;
  std::unique_ptr<fakes::FakeEmulator> emulator;
  std::unique_ptr<macro::EmulatorDeviceManager> manager;
  std::promise<uint32_t> stopped;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> statuses_;
  std::vector<types::LogEntry> logs_;
};

TEST(MacroE2ETest, FindsTheTemplateOnTheScreenAndClicksEachButtonOnce) {
  DeviceRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {{40, 40}, {200, 120}}));
  const std::string document =
      Document({Command("f1", "find_object", "Find button",
                        {Static("templatePath", "string", "\"15\""), Static("autoClick", "boolean", "true"),
                         Static("clickDelay", "number", "0")}),
                Command("l1", "log", "Report",
                        {Static("message", "string", "\"buttons\""), Reference("variable", "f1", "count")})},
               /*with_asset=*/true);
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(run.WaitEnd());

  EXPECT_EQ(run.LastError(), std::nullopt);
  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 60 50", "input tap 220 130"));
  EXPECT_THAT(run.emulator->Commands(), Contains("screencap -p"));
  auto user = run.Streamed("USER");
  EXPECT_THAT(user, Contains("[Find button] Searching for objects..."));
  EXPECT_THAT(user, Contains("[Find button] Found 2 objects and clicked on all of them"));
  EXPECT_THAT(user, Contains("buttons - 2"));
  EXPECT_THAT(run.Streamed("INFO"), Contains("Macro completed successfully"));
  // The monitor samples the current status; every change is in the log.
  EXPECT_THAT(run.Streamed("INFO"),
              ::testing::IsSupersetOf({"Device status changed to: downloading_assets",
                                       "Device status changed to: connecting", "Device status changed to: running"}));
  EXPECT_EQ(run.Statuses().back(), "stopped");
}

TEST(MacroE2ETest, ReadsANumberAndBranchesOnIt) {
  struct Case {
    double threshold;
    std::string tap;
  };
  // The screen's last row reads "Gold 25".
  for (const Case& c : {Case{10, "input tap 2 2"}, Case{30, "input tap 1 1"}}) {
    SCOPED_TRACE(c.tap);
    DeviceRun run(atomic::testing::TextScreen());
    const std::string document = Document({
        Command("r1", "read_text", "Gold",
                {Static("scanArea_x1", "number", "10"), Static("scanArea_y1", "number", "420"),
                 Static("scanArea_x2", "number", "470"), Static("scanArea_y2", "number", "480"),
                 Static("textFilter", "string", "\"integerOnly\"")}),
        JumpIf("j1", Reference("leftOperand", "r1", "text"), ">", c.threshold, "rich"),
        Click("small", 1, 1),
        Command("j2", "jump_to", "Done", {Static("target_block_id", "string", "\"end\"")}),
        Label("rich"),
        Click("big", 2, 2),
        Label("end"),
    });
    ASSERT_TRUE(run.Start(document));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
    EXPECT_THAT(run.Inputs(), ElementsAre(c.tap));
    EXPECT_THAT(run.Streamed("USER"), Contains(HasSubstr("[Gold] Read text: 25")));
    EXPECT_THAT(run.Streamed("INFO"), Contains("[Gold] Filtered text: 25"));
  }
}

TEST(MacroE2ETest, CountsInALoopWithVariables) {
  DeviceRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
  const std::string document = Document({
      Command("counter", "create_variable", "Start",
              {Static("variableName", "string", "\"counter\""), Static("variableType", "string", "\"number\""),
               Static("initialValue", "number", "0")}),
      Label("loop"),
      Click("tap", 5, 5),
      Command(
          "inc", "variable_operation", "Count",
          {Static("value", "number", "1"), Variable("variable", "counter"), Static("operation", "string", "\"add\"")}),
      JumpIf("again", Variable("leftOperand", "counter"), "<", 3, "loop"),
      Command("say", "log", "Report", {Static("message", "string", "\"taps\""), Variable("variable", "counter")}),
  });
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(run.WaitEnd());
  EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 5 5", "input tap 5 5", "input tap 5 5"));
  EXPECT_THAT(run.Streamed("USER"), Contains("taps - 3"));
}

TEST(MacroE2ETest, AStopDuringAWaitEndsTheRun) {
  DeviceRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
  const std::string document = Document({
      Click("first", 7, 7),
      Command("w1", "wait", "Long wait", {Static("duration", "number", "600000")}),
      Click("never", 8, 8),
  });
  ASSERT_TRUE(run.Start(document));
  ASSERT_TRUE(WaitUntil([&] {
    auto logs = run.manager->GetDeviceLogs(DeviceRun::kDevice);
    if (!logs) return false;
    return std::any_of(logs->begin(), logs->end(),
                       [](const types::LogEntry& e) { return e.Message.rfind("[Long wait] Waiting for", 0) == 0; });
  }));
  // As the host does, stop once the monitor has shown the run running.
  ASSERT_TRUE(WaitUntil([&] {
    auto seen = run.Statuses();
    return std::find(seen.begin(), seen.end(), "running") != seen.end();
  }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.manager->StopEngineDevice(DeviceRun::kDevice));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  // The wait meets the stop, so the run ends in "error" with the stop's
  // reason; the archived record then reads "stopped".
  ASSERT_TRUE(run.WaitEnd("error"));
  EXPECT_EQ(*run.manager->GetDeviceStatus(DeviceRun::kDevice), "stopped");

  EXPECT_THAT(run.Inputs(), ElementsAre("input tap 7 7"));
  auto last = run.LastError();
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->Is(base::ErrorKind::kCanceled)) << last->What();
  EXPECT_EQ(last->What(),
            "macro execution failed on run 1: execution cancelled during command execution: context canceled");
  EXPECT_THAT(run.Streamed("INFO"), Contains("Initiating device shutdown sequence"));
  EXPECT_THAT(run.Streamed("ERROR"), Contains(HasSubstr("Macro execution failed")));
}

}  // namespace
