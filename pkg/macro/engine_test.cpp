#include "pkg/macro/engine.h"
#include "internal/platform/desktop/desktop_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pkg/macro/assets_test_util.h"
#include "pkg/macro/run_test_util.h"

namespace macro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::EntryLines;
using ::testing::HasSubstr;
using testing::MacroJson;
using ::testing::Not;
using ::testing::StartsWith;
using testing::World;

class EngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine> Make(std::string type, int64_t port = 5000, int monitor = -1, int64_t run_count = 1) {
    return NewEngine(
        buffer, std::move(type), port, monitor, run_count,
        [this](const DeviceStatus& s) {
          std::lock_guard lock(mu);
          statuses.push_back(s);
          if (throw_on && s == *throw_on) throw std::runtime_error("status setter fault");
        },
        world.Backends());
  }

  base::Status Run(std::string type, std::string json, int64_t port = 5000, int monitor = -1, int64_t run_count = 1) {
    return Make(std::move(type), port, monitor, run_count)->ExecuteMacro(base::Context::Background(), json);
  }

  std::vector<std::string> Lines() { return EntryLines(buffer->GetLogs()); }
  std::vector<std::string> Statuses() {
    std::lock_guard lock(mu);
    return statuses;
  }

  World world;
  std::shared_ptr<QueuedLogBuffer> buffer = NewQueuedLogBuffer(1000);
  std::mutex mu;
  std::vector<std::string> statuses;
  std::optional<std::string> throw_on;
};

TEST_F(EngineTest, RunCountBelowTwoRunsOnce) {
  struct Case {
    int64_t run_count;
    int runs;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{-5, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.run_count);
    World w;
    auto buf = NewQueuedLogBuffer(1000);
    auto engine = NewEngine(buf, "mobile", 5000, -1, c.run_count, {}, w.Backends());
    ASSERT_TRUE(engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count", "count"})));
    EXPECT_EQ(w.executions.load(), 2 * c.runs);
    auto lines = EntryLines(buf->GetLogs());
    for (int n = 1; n <= c.runs; ++n) {
      EXPECT_THAT(lines, Contains(fmt::format("INFO 🚀 Starting macro execution {} of {}", n, c.runs)));
      EXPECT_THAT(lines, Contains(fmt::format("INFO ✅ Macro execution {} of {} completed successfully", n, c.runs)));
    }
    EXPECT_THAT(lines, Contains("INFO 📋 Executing 2 commands"));
    EXPECT_THAT(lines, Contains(fmt::format("INFO 🎉 All {} macro executions completed successfully", c.runs)));
  }
}

TEST_F(EngineTest, FailureInSecondRunEndsTheRuns) {
  world.fail_on = 2;
  auto st = Run("mobile", MacroJson("mobile", {"fail_nth"}), 5000, -1, 3);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), StartsWith("macro execution failed on run 2: "));
  EXPECT_THAT(st.error().What(), HasSubstr("boom"));
  ASSERT_NE(st.error().Cause(), nullptr);

  auto lines = Lines();
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  auto done1 = at("INFO ✅ Macro execution 1 of 3 completed successfully");
  auto start2 = at("INFO 🚀 Starting macro execution 2 of 3");
  ASSERT_LT(done1, static_cast<long>(lines.size()));
  ASSERT_LT(start2, static_cast<long>(lines.size()));
  EXPECT_LT(done1, start2);
  EXPECT_EQ(lines[start2 + 1], "INFO 📋 Executing 1 commands");
  EXPECT_THAT(lines, Contains(StartsWith("ERROR ❌ Macro execution 2 failed: ")));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("execution 3 of 3"))));
  EXPECT_EQ(world.fail_nth_count.load(), 2);
}

TEST_F(EngineTest, DeviceKindMismatchDownloadsThenRefuses) {
  auto st = Run("mobile", MacroJson("desktop", {"count"}, {}, 2));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "device type mismatch: expected mobile, got desktop");
  EXPECT_EQ(world.downloaded, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(world.events.Events(), (std::vector<std::string>{"download", "close"}));
  auto logs = buffer->GetLogs();
  auto it = std::find_if(logs.begin(), logs.end(), [](const types::LogEntry& e) {
    return e.Message == "❌ Device type mismatch: expected mobile, got desktop";
  });
  ASSERT_NE(it, logs.end());
  EXPECT_EQ(it->Level, "ERROR");
  EXPECT_EQ(it->Metadata.Error, "");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"downloading_assets"}));
}

// Whatever way ExecuteMacro leaves by, the device is let go first, then the
// run's context ends, then the downloader is closed.
TEST_F(EngineTest, CleanUpOrderOnEveryWayOut) {
  struct Case {
    std::string name;
    std::string type;
    std::string json;
    std::function<void(World&)> setup;
    std::string error_prefix;  // empty: success
    std::vector<std::string> events;
  };
  const std::vector<std::string> mobile{"download", "connect 5000", "disconnect", "cancel", "close"};
  const std::vector<std::string> desktop{"download", "release", "cancel", "close"};
  std::vector<Case> cases = {
      {"parse", "mobile", "{nope", nullptr, "failed to parse macro: ", {}},
      {"downloader set-up",
       "mobile",
       MacroJson("mobile", {"count"}),
       [](World& w) { w.asset_factory_error = base::Error("no cache folder"); },
       "failed to initialize asset downloader: no cache folder",
       {}},
      {"downloads",
       "mobile",
       MacroJson("mobile", {"count"}, {}, 1),
       [](World& w) { w.download_error = base::Error("404"); },
       "failed to download assets: 404",
       {"download", "close"}},
      {"kind", "mobile", MacroJson("desktop", {"count"}), nullptr, "device type mismatch", {"download", "close"}},
      {"adb manager",
       "mobile",
       MacroJson("mobile", {"count"}),
       [](World& w) { w.adb_manager_error = base::Error("no server"); },
       "failed to initialize ADB: no server",
       {"download", "close"}},
      {"no adb manager",
       "mobile",
       MacroJson("mobile", {"count"}),
       [](World& w) { w.adb_manager_missing = true; },
       "failed to initialize ADB",
       {"download", "close"}},
      {"connect",
       "mobile",
       MacroJson("mobile", {"count"}),
       [](World& w) { w.failing_ports = {5000}; },
       "failed to connect device: connection refused",
       {"download", "cancel", "close"}},
      {"conversion", "mobile", MacroJson("mobile", {"count", "unknown_kind"}), nullptr,
       "failed to convert commands: ", mobile},
      {"subroutine conversion", "mobile", MacroJson("mobile", {"count"}, {{"12", {"unknown_kind"}}}), nullptr,
       "failed to convert subroutine commands: ", mobile},
      {"program", "mobile", MacroJson("mobile", {"fail"}), nullptr, "macro execution failed on run 1: ", mobile},
      {"success", "mobile", MacroJson("mobile", {"count"}), nullptr, "", mobile},
      {"desktop reservation",
       "desktop",
       MacroJson("desktop", {"count"}),
       [](World& w) { w.desktop_error = base::Error("held"); },
       "failed to acquire desktop device: held",
       {"download", "cancel", "close"}},
      {"desktop conversion", "desktop", MacroJson("desktop", {"unknown_kind"}), nullptr,
       "failed to convert commands: ", desktop},
      {"desktop success", "desktop", MacroJson("desktop", {"count"}), nullptr, "", desktop},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    if (c.setup) c.setup(w);
    auto engine = NewEngine(NewQueuedLogBuffer(100), c.type, 5000, 0, 1, {}, w.Backends());
    auto st = engine->ExecuteMacro(base::Context::Background(), c.json);
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(st) << st.error().What();
    } else {
      ASSERT_FALSE(st);
      EXPECT_THAT(st.error().What(), StartsWith(c.error_prefix));
    }
    EXPECT_EQ(w.events.Events(), c.events);
  }
}

TEST_F(EngineTest, FaultAfterConnectingStillLetsGoInOrder) {
  throw_on = "running";
  auto engine = Make("mobile");
  EXPECT_THROW((void)engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count"})),
               std::runtime_error);
  EXPECT_EQ(world.events.Events(),
            (std::vector<std::string>{"download", "connect 5000", "disconnect", "cancel", "close"}));
}

TEST_F(EngineTest, StoreIsEmptiedBeforeEachRun) {
  ASSERT_TRUE(Run("mobile", MacroJson("mobile", {"check_var", "set_var", "check_var"}), 5000, -1, 2));
  EXPECT_EQ(world.var_seen, (std::vector<bool>{false, true, false, true}));
}

TEST_F(EngineTest, StatusesOfMobileAndDesktopRuns) {
  ASSERT_TRUE(Run("mobile", MacroJson("mobile", {"count"})));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"downloading_assets", "connecting", "running"}));
  statuses.clear();
  ASSERT_TRUE(Run("desktop", MacroJson("desktop", {"tap"}), 0, 2));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"downloading_assets", "running"}));
  EXPECT_EQ(world.last_monitor_index, 2);
  EXPECT_THAT(world.LastDevice()->Calls(), Contains("Tap 1 2").Times(1));
}

TEST_F(EngineTest, ConnectionFailureSetsErrorAndPausesBeforeReturning) {
  world.failing_ports = {5001};
  world.connect_failure_pause = std::chrono::milliseconds(200);
  auto started = std::chrono::steady_clock::now();
  auto st = Run("mobile", MacroJson("mobile", {"count"}), 5001);
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to connect device: connection refused");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"downloading_assets", "connecting", "error"}));
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
  auto lines = Lines();
  EXPECT_THAT(lines, Contains("INFO 🔌 Connecting to emulator on port 5001"));
  EXPECT_THAT(lines, Contains("ERROR ❌ Failed to initialize ADB client: connection refused"));
  EXPECT_EQ(world.executions.load(), 0);
}

TEST_F(EngineTest, PortOutsideTheRangeFailsAtTheConnectStep) {
  for (int64_t port : {int64_t{65536}, int64_t{70000}, int64_t{0}, int64_t{-1}}) {
    SCOPED_TRACE(port);
    World w;
    auto buf = NewQueuedLogBuffer(1000);
    std::vector<std::string> seen;
    auto engine =
        NewEngine(buf, "mobile", port, -1, 1, [&](const DeviceStatus& s) { seen.push_back(s); }, w.Backends());
    auto st = engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count"}));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(), fmt::format("failed to connect device: port {} out of range", port));
    EXPECT_EQ(seen, (std::vector<std::string>{"downloading_assets", "connecting", "error"}));
    EXPECT_THAT(EntryLines(buf->GetLogs()),
                Contains(fmt::format("ERROR ❌ Failed to initialize ADB client: port {} out of range", port)));
    EXPECT_EQ(w.events.Events(), (std::vector<std::string>{"download", "close"}));
  }
}

TEST_F(EngineTest, PortEightyIsReportedInvalidAndStillRuns) {
  auto engine = Make("mobile", 80);
  EXPECT_THAT(Lines(), Contains("ERROR Invalid engine configuration: port number must be between 1024 and 65535"));
  ASSERT_TRUE(engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count"})));
  EXPECT_THAT(world.events.Events(), Contains("connect 80"));
}

TEST_F(EngineTest, ValidateConfig) {
  auto config = [](std::string type, int64_t port) {
    EngineConfig c;
    c.DeviceType = std::move(type);
    c.PortNumber = port;
    return c.ValidateConfig();
  };
  EXPECT_EQ(config("", 5000).error().What(), "device type is required");
  EXPECT_TRUE(config("mobile", 1024));
  EXPECT_TRUE(config("mobile", 65535));
  EXPECT_EQ(config("mobile", 1023).error().What(), "port number must be between 1024 and 65535");
  EXPECT_FALSE(config("mobile", 65536));
  EXPECT_TRUE(config("desktop", 0));
}

TEST_F(EngineTest, ParseFailureWrapsTheDecoderError) {
  auto st = Run("mobile", "[1,");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), StartsWith("failed to parse macro: json: "));
  ASSERT_NE(st.error().Cause(), nullptr);
  EXPECT_EQ("failed to parse macro: " + st.error().Cause()->What(), st.error().What());
  EXPECT_THAT(Lines(), Contains(StartsWith("ERROR ❌ Failed to parse macro JSON: json: ")));
  EXPECT_TRUE(Statuses().empty());
}

TEST_F(EngineTest, AdbManagerFailuresSetNoErrorStatus) {
  world.adb_manager_missing = true;
  auto st = Run("mobile", MacroJson("mobile", {"count"}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to initialize ADB");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"downloading_assets", "connecting"}));
}

TEST_F(EngineTest, DisconnectUsesItsOwnLimitAfterCancellation) {
  base::Context parent = base::Context::Background().WithCancel();
  auto engine = Make("mobile");
  std::thread canceller([&] {
    testing::WaitUntil([&] { return world.LastDevice() != nullptr; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    parent.Cancel();
  });
  auto st = engine->ExecuteMacro(parent, MacroJson("mobile", {"wait"}));
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), StartsWith("macro execution failed on run 1: "));
  EXPECT_TRUE(st.error().Is(base::ErrorKind::kCanceled));
  // How the run's Disconnect call found its context.
  auto device = world.LastDevice();
  const auto calls = device->Calls();
  const auto disconnect = std::find(calls.begin(), calls.end(), "Disconnect");
  ASSERT_NE(disconnect, calls.end());
  const size_t at = disconnect - calls.begin();
  EXPECT_FALSE(device->CallsOnEndedContext().at(at));
  EXPECT_TRUE(device->CallsWithDeadline().at(at));
}

TEST_F(EngineTest, RunHostHearsTheHoldAndItsRelease) {
  auto host = std::make_shared<testing::RecordingRunHost>(true);
  world.failing_ports = {5001};
  for (int64_t port : {int64_t{5000}, int64_t{5001}, int64_t{70000}}) {
    auto engine = NewEngine(NewQueuedLogBuffer(100), "mobile", port, -1, 1, {}, world.Backends(), host);
    (void)engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count"}));
  }
  // 5000 connects and disconnects, 5001 fails, 70000 is never attempted.
  EXPECT_EQ(host->Heard(), (std::vector<bool>{true, false, true, false}));
}

// A refused hold is a failed connection: the emulator is never reached.
TEST_F(EngineTest, RefusedConnectionHoldNeverConnects) {
  auto host = std::make_shared<testing::RecordingRunHost>(false);
  auto engine = NewEngine(buffer, "mobile", 5000, -1, 1, {}, world.Backends(), host);
  auto st = engine->ExecuteMacro(base::Context::Background(), MacroJson("mobile", {"count"}));
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(),
              ::testing::HasSubstr("failed to connect device: port 5000 is already in use by another device"));
  EXPECT_EQ(world.LastDevice(), nullptr);
}

// The production wiring: the real asset downloader and the process's
// desktop device, held for the run and released after it. (The mobile half
// would start the ADB server on its default port; the whole-macro tests
// drive it on a private one.)
TEST_F(EngineTest, DefaultBackendsReserveAndReleaseTheDesktop) {
  testing::TempFolder roaming;
  testing::ScopedEnv appdata("APPDATA", roaming.path().c_str());
  EngineBackends backends = DefaultEngineBackends();
  backends.logger = internal::utils::Logger();
  backends.new_asset_downloader = AssetsDownloaderFactory(internal::utils::Logger());
  backends.registry = &world.registry;

  platform::desktop::DesktopDevice* desktop = platform::desktop::GetDesktopDevice();
  ASSERT_TRUE(desktop->Acquire());
  auto blocked = NewEngine(NewQueuedLogBuffer(100), "desktop", 0, 1, 1, {}, backends);
  auto st = blocked->ExecuteMacro(base::Context::Background(), MacroJson("desktop", {"noop"}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to acquire desktop device: desktop device is already in use by another macro");
  desktop->Release();

  auto run = NewEngine(NewQueuedLogBuffer(100), "desktop", 0, 1, 1, {}, backends);
  st = run->ExecuteMacro(base::Context::Background(), MacroJson("desktop", {"noop"}));
  EXPECT_TRUE(st) << st.error().What();
  EXPECT_EQ(desktop->MonitorIndex(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(roaming.path() + "/ostlefold/macro_images"));
  EXPECT_TRUE(desktop->Acquire()) << "the run released the desktop";
  desktop->Release();
}

}  // namespace
}  // namespace macro
