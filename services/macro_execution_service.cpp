#include "services/macro_execution_service.h"

#include <cmath>
#include <thread>

#include "internal/platform/desktop/monitors.h"
#include "internal/utils/log_time.h"

namespace services {
namespace {

namespace u = internal::utils;

class ProcessRunner : public DeviceRunner {
 public:
  base::Status StartEngineDevice(const base::Context& ctx, const macro::EmulatorDeviceConfig& config,
                                 macro::OnStoppedCallback on_stopped) override {
    return m().StartEngineDevice(ctx, config, std::move(on_stopped));
  }
  base::Status StopEngineDevice(uint32_t id) override { return m().StopEngineDevice(id); }
  base::Result<macro::DeviceStatus> GetDeviceStatus(uint32_t id) override { return m().GetDeviceStatus(id); }
  bool IsDeviceRunning(uint32_t id) override { return m().IsDeviceRunning(id); }
  int CountRunningDevices() override { return m().CountRunningDevices(); }
  base::Result<int> CountRunningDevicesInGroup(uint32_t id) override { return m().CountRunningDevicesInGroup(id); }
  macro::DeviceStatusMap GetGroupInfo(uint32_t id) override { return m().GetGroupInfo(id); }
  void ClearDeviceLogs(uint32_t id) override { m().ClearDeviceLogs(id); }
  void StartMonitoring(macro::MonitoringCallback cb, std::chrono::nanoseconds interval) override {
    m().StartMonitoring(std::move(cb), interval);
  }
  void StopMonitoring() override { m().StopMonitoring(); }

 private:
  static macro::EmulatorDeviceManager& m() { return macro::GetEmulatorDeviceManager(); }
};

webview::Json DeviceEntry(const macro::DeviceStatusInfo& info) {
  webview::Json logs = nullptr;
  if (info.LatestLogs) {
    logs = webview::Json::array();
    for (const auto& entry : *info.LatestLogs) logs.push_back(entry);
  }
  return {{"status", info.CurrentStatus},
          {"logs", std::move(logs)},
          {"macroId", info.MacroID},
          {"error", info.LastError ? webview::Json(info.LastError->What()) : webview::Json(nullptr)}};
}

}  // namespace

std::shared_ptr<DeviceRunner> ProcessDeviceRunner() { return std::make_shared<ProcessRunner>(); }

webview::Json StatusMapToJson(const macro::DeviceStatusMap& map) {
  webview::Json out = webview::Json::object();
  for (const auto& [group, devices] : map) {
    webview::Json g = webview::Json::object();
    for (const auto& [device, info] : devices) g[std::to_string(device)] = DeviceEntry(info);
    out[std::to_string(group)] = std::move(g);
  }
  return out;
}

MacroExecutionService::MacroExecutionService(u::Logger logger, ExecutionDependencies deps,
                                             ExecutionServiceConfig config)
    : logger_(std::move(logger)), deps_(std::move(deps)), config_(config) {
  if (!deps_.runner) deps_.runner = ProcessDeviceRunner();
  if (!deps_.list_monitors) deps_.list_monitors = [] { return platform::desktop::ListMonitors(); };
  if (!deps_.identify_monitor) {
    deps_.identify_monitor = [](int index, std::chrono::nanoseconds d) {
      return platform::desktop::IdentifyMonitorWindows(index, d);
    };
  }
}

// The monitor must not call into a service that is gone.
MacroExecutionService::~MacroExecutionService() { stopMonitoring(); }

base::Context MacroExecutionService::ServiceContext() const {
  std::lock_guard lock(ctx_mu_);
  return ctx_;
}

void MacroExecutionService::SetContext(webview::UiContext* context) {
  ui_.store(context);
  {
    std::lock_guard lock(ctx_mu_);
    ctx_ = base::Context::Background().WithCancel();
  }
  startMonitoring();
}

void MacroExecutionService::Emit(std::string_view name, webview::Json payload) {
  if (webview::UiContext* ui = ui_.load()) ui->Emit(name, std::move(payload));
}

void MacroExecutionService::startMonitoring() {
  std::lock_guard lock(monitor_mutex_);
  if (is_monitoring_) return;
  logger_.Debug("Starting device monitoring", {{"interval", fmt::format("{}ms", config_.MonitoringInterval.count())}});
  deps_.runner->StartMonitoring([this](macro::DeviceStatusMap map) { onDeviceStatusUpdate(map); },
                                config_.MonitoringInterval);
  is_monitoring_ = true;
}

void MacroExecutionService::stopMonitoring() {
  std::lock_guard lock(monitor_mutex_);
  if (!is_monitoring_) return;
  logger_.Info("Stopping device monitoring");
  deps_.runner->StopMonitoring();
  is_monitoring_ = false;
}

void MacroExecutionService::onDeviceStatusUpdate(const macro::DeviceStatusMap& map) {
  std::unique_lock lock(device_mutex_);
  Emit("macro:status-update", StatusMapToJson(map));
}

void MacroExecutionService::emitDeviceEvent(uint32_t device_id, const std::string& type, const std::string& message) {
  Emit("device:event", {{"deviceId", device_id},
                        {"type", type},
                        {"message", message},
                        {"time", u::FormatLocalRFC3339Nano(std::chrono::system_clock::now())}});
}

void MacroExecutionService::recordDeviceError(uint32_t device_id, const base::Error& error) {
  emitDeviceEvent(device_id, "error", error.What());
}

void MacroExecutionService::emitBulkProgress(const std::string& operation, double progress, const std::string& message,
                                             uint32_t device_id, uint32_t group_id) {
  Emit("bulk:progress-update", {{"operation", operation},
                                {"progress", progress},
                                {"message", message},
                                {"deviceId", device_id},
                                {"isComplete", progress >= 100},
                                {"groupID", group_id}});
}

void MacroExecutionService::emitBulkError(const std::string& operation, const std::string& message, uint32_t device_id,
                                          uint32_t group_id) {
  Emit("bulk:operation-error",
       {{"operation", operation}, {"message", message}, {"deviceId", device_id}, {"groupID", group_id}});
}

base::Status MacroExecutionService::StartDesktopDevice(const std::string& macro_json, uint32_t macro_id,
                                                       int display_index) {
  logger_.Info("Starting desktop device", {{"macroId", int64_t(macro_id)}, {"displayIndex", display_index}});
  return StartDevice(0, 0, 0, macro_json, macro_id, "desktop", display_index, 1);
}

base::Status MacroExecutionService::StartEmulatorDevice(uint32_t device_id, uint32_t group_id, int64_t port,
                                                        const std::string& macro_json, uint32_t macro_id,
                                                        int64_t run_count, bool test_mode) {
  if (port <= 0 || !((device_id != 0 && group_id != 0) || test_mode)) {
    return base::Fail(
        base::Errorf("invalid device parameters: deviceID={}, groupID={}, portNumber={}", device_id, group_id, port));
  }
  return StartDevice(device_id, group_id, port, macro_json, macro_id, "mobile", -1, run_count);
}

base::Status MacroExecutionService::StartDevice(uint32_t device_id, uint32_t group_id, int64_t port,
                                                const std::string& macro_json, uint32_t macro_id,
                                                const std::string& device_kind, int display_index, int64_t run_count) {
  if (macro_json.empty()) {
    logger_.Warn("Empty macro JSON");
    return base::Fail("invalid macro definition: macroJSON is empty");
  }
  {
    std::shared_lock lock(service_mutex_);
    if (!is_running_) return base::Fail("service is not running");
  }
  macro::EmulatorDeviceConfig config;
  config.ID = device_id;
  config.GroupID = group_id;
  config.PortNumber = port;
  config.Macro = macro_json;
  config.MacroID = macro_id;
  config.DeviceType = device_kind;
  config.MonitorIndex = display_index;
  config.RunCount = run_count;
  base::OptionalError last;
  for (int attempt = 0; attempt <= config_.MaxRetries; ++attempt) {
    if (attempt > 0) {
      logger_.Info("Retrying device start", {{"deviceId", int64_t(device_id)}, {"attempt", attempt}});
      std::this_thread::sleep_for(config_.RetryDelay);
      emitDeviceEvent(device_id, "retrying", fmt::format("Retry attempt {}/{}", attempt, config_.MaxRetries));
    }
    auto started = doStartDevice(config);
    if (started) {
      last.reset();
      break;
    }
    last = started.error();
    logger_.Warn("doStartDevice failed", {u::Err(*last), {"deviceId", int64_t(device_id)}});
    emitDeviceEvent(device_id, "error", last->What());
  }
  if (last) {
    recordDeviceError(device_id, *last);
    return base::Fail(*last);
  }
  return base::Ok();
}

base::Status MacroExecutionService::doStartDevice(const macro::EmulatorDeviceConfig& config) {
  auto started = deps_.runner->StartEngineDevice(ServiceContext(), config, [this](uint32_t id, uint32_t port) {
    logger_.Debug("StartEngineDevice callback triggered", {{"deviceId", int64_t(id)}, {"port", int64_t(port)}});
  });
  if (!started) return base::Fail(base::Error::Wrap("failed to start device: ", started.error()));
  return base::Ok();
}

base::Status MacroExecutionService::StopDevice(uint32_t device_id) {
  const auto deadline = std::chrono::steady_clock::now() + config_.ShutdownTimeout;
  base::Context limit = ServiceContext().WithTimeout(config_.ShutdownTimeout);
  if (auto stopped = deps_.runner->StopEngineDevice(device_id); !stopped) {
    logger_.Warn("Failed to stop device", {u::Err(stopped.error()), {"deviceId", int64_t(device_id)}});
    recordDeviceError(device_id, base::Error::Wrap("failed to stop device: ", stopped.error()));
    return base::Fail(stopped.error());
  }
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = deps_.runner->GetDeviceStatus(device_id);
    if (status && (*status == "stopped" || *status == "error")) return base::Ok();
    if (!limit.WaitFor(config_.StopPollInterval)) break;
  }
  logger_.Warn("Stop device timeout", {{"deviceId", int64_t(device_id)}});
  return base::Fail(base::Errorf("timeout waiting for device '{}' to stop", device_id));
}

base::Status MacroExecutionService::StartAllDevicesInGroup(uint32_t group_id) {
  std::unique_lock lock(start_stop_all_mutex_);
  auto group = deps_.get_group ? deps_.get_group(std::to_string(group_id))
                               : base::Result<GroupForRun>(base::Fail("device groups are not available"));
  if (!group) return base::Fail(group.error());
  const size_t n = group->Devices.size();
  int failures = 0;
  for (size_t i = 1; i <= n; ++i) {
    const GroupDevice& d = group->Devices[i - 1];
    const double progress = double(i) / double(n) * 100;
    emitBulkProgress("start", progress, fmt::format("Starting device {} ({}/{})", d.Name, i, n), d.ID, group_id);
    base::OptionalError failure;
    if (!d.MacroID || *d.MacroID == 0) {
      failure = base::Errorf("device {} has no macro assigned (nil)", d.Name);
    } else {
      auto translated = deps_.get_translated_macro ? deps_.get_translated_macro(*d.MacroID)
                                                   : base::Result<webview::Json>(base::Fail("no macro editor"));
      if (!translated) {
        failure = base::Errorf("Failed to get macro: {}", translated.error().What());
      } else {
        std::string json;
        try {
          json = translated->dump();
        } catch (const std::exception& e) {
          failure = base::Errorf("Failed to marshal macro: {}", e.what());
        }
        if (!failure) {
          if (auto started = StartEmulatorDevice(d.ID, group_id, d.Port, json, *d.MacroID, d.RunCount, false);
              !started) {
            failure = started.error();
          } else {
            std::this_thread::sleep_for(config_.DeviceStartDelay);
          }
        }
      }
    }
    if (failure) {
      ++failures;
      emitBulkError("start", failure->What(), d.ID, group_id);
    }
  }
  emitBulkProgress("start", 100, "All devices processed", 0, group_id);
  if (failures > 0) return base::Fail(base::Errorf("encountered {} errors during bulk start", failures));
  return base::Ok();
}

base::Status MacroExecutionService::StopAllDevicesInGroup(uint32_t group_id) {
  auto group = deps_.get_group ? deps_.get_group(std::to_string(group_id))
                               : base::Result<GroupForRun>(base::Fail("device groups are not available"));
  if (!group) return base::Fail(group.error());
  const size_t n = group->Devices.size();
  int failures = 0;
  for (size_t i = 1; i <= n; ++i) {
    const GroupDevice& d = group->Devices[i - 1];
    emitBulkProgress("stop", double(i) / double(n) * 100, fmt::format("Stopping device {} ({}/{})", d.Name, i, n), d.ID,
                     group_id);
    if (auto stopped = StopDevice(d.ID); !stopped) {
      ++failures;
      emitBulkError("stop", fmt::format("Failed to stop device: {}", stopped.error().What()), d.ID, group_id);
    }
  }
  emitBulkProgress("stop", 100, "All devices processed", 0, group_id);
  if (failures > 0) return base::Fail(base::Errorf("encountered {} errors during bulk stop", failures));
  return base::Ok();
}

webview::Json MacroExecutionService::GetCurrentGroupStatus(uint32_t group_id) {
  std::unique_lock lock(device_mutex_);
  return StatusMapToJson(deps_.runner->GetGroupInfo(group_id));
}

bool MacroExecutionService::IsDeviceRunning(uint32_t device_id) { return deps_.runner->IsDeviceRunning(device_id); }

int MacroExecutionService::CountRunningDevices() { return deps_.runner->CountRunningDevices(); }

int MacroExecutionService::CountRunningDevicesInGroup(uint32_t group_id) {
  auto count = deps_.runner->CountRunningDevicesInGroup(group_id);
  return count ? *count : 0;
}

void MacroExecutionService::ClearDeviceLogs(uint32_t device_id) { deps_.runner->ClearDeviceLogs(device_id); }

std::vector<types::Monitor> MacroExecutionService::ListAvailableDesktopScreens() { return deps_.list_monitors(); }

base::Status MacroExecutionService::IdentifyDesktopScreen(int index, int64_t milliseconds) {
  return deps_.identify_monitor(index, std::chrono::milliseconds(milliseconds));
}

base::Status MacroExecutionService::Shutdown() {
  logger_.Info("Shutting down MacroExecutionService");
  {
    std::unique_lock lock(service_mutex_);
    is_running_ = false;
  }
  stopMonitoring();
  ServiceContext().Cancel();
  return base::Ok();
}

}  // namespace services
