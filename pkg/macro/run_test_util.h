// Test fixtures for engine runs and the device-run manager: a "world" of
// fake back-ends (recording emulator and desktop devices, a fake asset
// downloader) and a registry of small fake command kinds, plus a builder of
// macro documents that use them.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "base/testing/wait_until.h"
#include "internal/engine/testing/fake_command.h"
#include "internal/engine/testing/recording_device.h"
#include "internal/registry/registry.h"
#include "pkg/macro/engine.h"
#include "pkg/macro/log_buffer.h"
#include "pkg/types/device.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/storage.h"

namespace macro::testing {

using namespace std::chrono_literals;

using base::testing::WaitUntil;

// Thread-safe list of what happened, in order.
class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

// A gate that blocked commands wait at, ignoring cancellation, until opened.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.wait_for(lock, 60s, [this] { return open_; });
    --waiting_;
  }
  int Waiting() const {
    std::lock_guard lock(mu_);
    return waiting_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

// A run host that grants or refuses every hold as told and records what
// the engine asked: true for a hold, false for its release.
class RecordingRunHost : public RunHost {
 public:
  explicit RecordingRunHost(bool grant) : grant_(grant) {}
  bool HoldPort() override {
    std::lock_guard lock(mu_);
    heard_.push_back(true);
    return grant_;
  }
  void ReleasePort() override {
    std::lock_guard lock(mu_);
    heard_.push_back(false);
  }
  std::vector<bool> Heard() const {
    std::lock_guard lock(mu_);
    return heard_;
  }

 private:
  const bool grant_;
  mutable std::mutex mu_;
  std::vector<bool> heard_;
};

struct World;

class FakeAssets : public RunAssets {
 public:
  explicit FakeAssets(World* world) : world_(world) {}
  std::string GetAssetPath(const std::string& id) override { return "/fake/" + id; }
  base::Result<cv::Mat> GetImage(const std::string&) override { return base::Fail("no image"); }
  base::Status DownloadAssets(const std::vector<AssetDTO>& assets) override;
  base::Status Close() override;

 private:
  World* world_;
};

// Every fake back-end of a run, configured by the test before the run starts.
struct World {
  World() { RegisterCommands(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  EventLog events;
  registry::Registry registry;

  // Mobile.
  base::OptionalError adb_manager_error;
  bool adb_manager_missing = false;
  // Ports whose connection fails with "connection refused".
  std::set<uint16_t> failing_ports;
  // Runs before each connection attempt (delays, gates).
  std::function<void(uint16_t)> before_connect;
  std::mutex mu;  // over the fields below
  std::multiset<uint16_t> connected;
  std::vector<std::shared_ptr<engine::testing::RecordingDevice>> devices;
  std::vector<base::CancelRegistration> registrations;
  std::atomic<int> port_violations{0};

  // Desktop.
  base::OptionalError desktop_error;
  bool desktop_held = false;  // under mu
  int last_monitor_index = -99;

  // Assets.
  base::OptionalError asset_factory_error;
  base::OptionalError download_error;
  std::function<void()> asset_factory_hook;
  std::function<void()> download_hook;
  std::vector<int64_t> downloaded;  // under mu

  // Commands.
  Gate gate;
  std::atomic<int> waiting{0};  // "wait" commands that have begun
  std::atomic<int> executions{0};
  std::atomic<int> fail_nth_count{0};
  int fail_on = 0;
  std::vector<bool> var_seen;  // under mu
  std::function<types::ExecutionResult(const types::ExecutionContext&)> custom;

  std::chrono::nanoseconds connect_failure_pause = 20ms;

  EngineBackends Backends() {
    EngineBackends b;
    b.registry = &registry;
    b.logger = internal::utils::Logger();
    b.connect_failure_pause = connect_failure_pause;
    b.disconnect_timeout = 2s;
    b.get_adb_manager = [this]() -> base::Result<ConnectEmulatorFn> {
      if (adb_manager_error) return base::Fail(*adb_manager_error);
      if (adb_manager_missing) return ConnectEmulatorFn{};
      return ConnectEmulatorFn([this](const base::Context& ctx, uint16_t port) { return Connect(ctx, port); });
    };
    b.get_adb_path = []() -> base::Result<std::string> { return std::string("/fake/adb"); };
    b.reserve_desktop = [this](const base::Context& ctx, int index) -> base::Result<DesktopReservation> {
      std::lock_guard lock(mu);
      registrations.push_back(ctx.OnCancel([this] { events.Add("cancel"); }));
      if (desktop_error) return base::Fail(*desktop_error);
      if (desktop_held) return base::Fail("desktop device is in use by another run");
      desktop_held = true;
      last_monitor_index = index;
      auto device = NewDevice(std::string(types::kDeviceDesktop), 0);
      devices.push_back(device);
      return DesktopReservation{device, [this] {
                                  events.Add("release");
                                  std::lock_guard l(mu);
                                  desktop_held = false;
                                }};
    };
    b.new_asset_downloader = [this](std::shared_ptr<QueuedLogBuffer>) -> base::Result<std::shared_ptr<RunAssets>> {
      if (asset_factory_hook) asset_factory_hook();
      if (asset_factory_error) return base::Fail(*asset_factory_error);
      return std::shared_ptr<RunAssets>(std::make_shared<FakeAssets>(this));
    };
    return b;
  }

  base::Result<std::shared_ptr<types::Device>> Connect(const base::Context& ctx, uint16_t port) {
    {
      std::lock_guard lock(mu);
      registrations.push_back(ctx.OnCancel([this] { events.Add("cancel"); }));
    }
    if (before_connect) before_connect(port);
    if (failing_ports.contains(port)) return base::Fail("connection refused");
    std::lock_guard lock(mu);
    if (connected.contains(port)) port_violations.fetch_add(1);
    connected.insert(port);
    auto device = NewDevice(std::string(types::kDeviceMobile), port);
    devices.push_back(device);
    events.Add(fmt::format("connect {}", port));
    return std::shared_ptr<types::Device>(device);
  }

  void Disconnected(uint16_t port) {
    std::lock_guard lock(mu);
    if (auto it = connected.find(port); it != connected.end()) connected.erase(it);
  }

  // A device that records what it is asked; its disconnection is heard here.
  std::shared_ptr<engine::testing::RecordingDevice> NewDevice(types::DeviceType type, uint16_t port) {
    auto device = std::make_shared<engine::testing::RecordingDevice>();
    device->device_type = std::move(type);
    device->disconnect = [this, port](const base::Context&) {
      events.Add("disconnect");
      Disconnected(port);
      return base::Ok();
    };
    return device;
  }

  std::shared_ptr<engine::testing::RecordingDevice> LastDevice() {
    std::lock_guard lock(mu);
    return devices.empty() ? nullptr : devices.back();
  }

  static types::ExecutionResult Failed(std::string text) {
    return types::NewExecutionResult(types::WithError(base::Error(std::move(text))));
  }

  void Add(const std::string& kind, std::function<types::ExecutionResult(const types::ExecutionContext&)> execute) {
    (void)registry.Register(
        kind,
        [kind, execute](const std::string& id, const std::string&, const core::RawProperties&, types::ErrorConfig,
                        const core::RawInputValues&) -> base::Result<std::shared_ptr<types::Command>> {
          auto command = std::make_shared<engine::testing::FakeCommand>(id, kind);
          command->execute = execute;
          return std::shared_ptr<types::Command>(command);
        });
  }

  void RegisterCommands() {
    Add("noop", [](const types::ExecutionContext&) { return types::NewExecutionResult(); });
    Add("count", [this](const types::ExecutionContext&) {
      executions.fetch_add(1);
      return types::NewExecutionResult();
    });
    Add("fail", [](const types::ExecutionContext&) { return Failed("boom"); });
    Add("fail_nth", [this](const types::ExecutionContext&) {
      if (fail_nth_count.fetch_add(1) + 1 == fail_on) return Failed("boom");
      return types::NewExecutionResult();
    });
    Add("set_var", [](const types::ExecutionContext& ctx) {
      (void)ctx.Storage->SetVariable("v", types::Value(int64_t{1}), types::kStorageInt);
      return types::NewExecutionResult();
    });
    Add("check_var", [this](const types::ExecutionContext& ctx) {
      bool seen = ctx.Storage->GetVariable("v").has_value();
      std::lock_guard lock(mu);
      var_seen.push_back(seen);
      return types::NewExecutionResult();
    });
    // Waits for the run's cancellation.
    Add("wait", [this](const types::ExecutionContext& ctx) {
      waiting.fetch_add(1);
      if (ctx.WaitFor(60s)) return types::NewExecutionResult();
      return types::NewExecutionResult(types::WithError(*ctx.Err()));
    });
    Add("wait_short", [](const types::ExecutionContext& ctx) {
      if (ctx.WaitFor(20ms)) return types::NewExecutionResult();
      return types::NewExecutionResult(types::WithError(*ctx.Err()));
    });
    // A short step that does not notice cancellation.
    Add("block_short", [](const types::ExecutionContext&) {
      std::this_thread::sleep_for(8ms);
      return types::NewExecutionResult();
    });
    // Waits at the gate, not noticing cancellation.
    Add("block", [this](const types::ExecutionContext&) {
      gate.Wait();
      return types::NewExecutionResult();
    });
    Add("tap", [](const types::ExecutionContext& ctx) {
      (void)ctx.Device->Tap(ctx, 1, 2);
      return types::NewExecutionResult();
    });
    Add("custom", [this](const types::ExecutionContext& ctx) { return custom(ctx); });
  }
};

inline base::Status FakeAssets::DownloadAssets(const std::vector<AssetDTO>& assets) {
  world_->events.Add("download");
  if (world_->download_hook) world_->download_hook();
  {
    std::lock_guard lock(world_->mu);
    for (const AssetDTO& a : assets) world_->downloaded.push_back(a.ID);
  }
  if (world_->download_error) return base::Fail(*world_->download_error);
  return base::Ok();
}

inline base::Status FakeAssets::Close() {
  world_->events.Add("close");
  return base::Ok();
}

// A document whose main program runs commands of the given kinds (ids c0,
// c1, ...), with optional subroutines (ids <key>_0, ...) and `assets` asset
// records.
inline std::string MacroJson(std::string_view target, const std::vector<std::string>& kinds,
                             const std::map<std::string, std::vector<std::string>>& subroutines = {}, int assets = 0) {
  auto commands = [](const std::string& prefix, const std::vector<std::string>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = 0; i < list.size(); ++i) {
      out.push_back({{"id", fmt::format("{}{}", prefix, i)},
                     {"type", list[i]},
                     {"name", list[i]},
                     {"properties", nlohmann::json::array()}});
    }
    return out;
  };
  nlohmann::json doc = {{"name", "test macro"}, {"target_device", target}, {"commands", commands("c", kinds)}};
  nlohmann::json subs = nlohmann::json::object();
  for (const auto& [key, list] : subroutines) subs[key] = commands(key + "_", list);
  doc["subroutines"] = subs;
  nlohmann::json list = nlohmann::json::array();
  for (int i = 1; i <= assets; ++i) {
    list.push_back({{"id", i}, {"name", fmt::format("a{}.png", i)}, {"url", "http://127.0.0.1:9/a"}, {"hash", ""}});
  }
  doc["assets"] = list;
  return doc.dump();
}

// "LEVEL message" of every entry, oldest first.
inline std::vector<std::string> EntryLines(const std::vector<types::LogEntry>& entries) {
  std::vector<std::string> lines;
  for (const types::LogEntry& e : entries) lines.push_back(e.Level + " " + e.Message);
  return lines;
}

}  // namespace macro::testing
