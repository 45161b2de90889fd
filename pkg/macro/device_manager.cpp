#include "pkg/macro/device_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "internal/utils/engine_logger.h"
#include "pkg/macro/status_poller.h"

namespace macro {

namespace {

using internal::utils::Err;

std::string PanicText(const std::exception& e) { return fmt::format("panic: {}", e.what()); }
constexpr std::string_view kUnknownPanic = "panic: unknown exception";

// The run's context was cancelled and the error is that cancellation.
bool IsOwnCancellation(const base::Error& error, const base::Context& run_ctx) {
  base::OptionalError ended = run_ctx.Err();
  return ended && ended->Is(base::ErrorKind::kCanceled) && error.Is(base::ErrorKind::kCanceled);
}

}  // namespace

// ---- the manager ----

EmulatorDeviceManager::EmulatorDeviceManager(EmulatorDeviceManagerOptions options) : options_(std::move(options)) {
  internal::utils::Logger base_logger = options_.logger ? *options_.logger : internal::utils::GetLogger();
  if (!options_.backends.logger) options_.backends.logger = base_logger;
  log_ = base_logger.With("module", "device_manager");
  log_.Info("Initializing emulator device manager");
  log_.Info("Emulator device manager initialized");
}

EmulatorDeviceManager::~EmulatorDeviceManager() {
  // A callback still running may start a new poller: stop until none is left.
  do {
    StopMonitoring();
  } while (!JoinMonitors(std::chrono::milliseconds(10)));
  runs_->WaitIdle();
}

namespace {

struct ProcessManagerSetUp {
  std::mutex mu;
  std::function<void(EmulatorDeviceManagerOptions&)> adjust;
  bool built = false;
};

ProcessManagerSetUp& TheProcessManagerSetUp() {
  static auto* set_up = new ProcessManagerSetUp();
  return *set_up;
}

}  // namespace

EmulatorDeviceManager& GetEmulatorDeviceManager() {
  static EmulatorDeviceManager* manager = [] {
    ProcessManagerSetUp& set_up = TheProcessManagerSetUp();
    std::lock_guard lock(set_up.mu);
    EmulatorDeviceManagerOptions options;
    if (set_up.adjust) set_up.adjust(options);
    set_up.built = true;
    return new EmulatorDeviceManager(std::move(options));
  }();
  return *manager;
}

bool AdjustProcessManagerOptionsForTesting(std::function<void(EmulatorDeviceManagerOptions&)> adjust) {
  ProcessManagerSetUp& set_up = TheProcessManagerSetUp();
  std::lock_guard lock(set_up.mu);
  if (set_up.built) return false;
  set_up.adjust = std::move(adjust);
  return true;
}

std::shared_ptr<EmulatorDeviceInfo> EmulatorDeviceManager::lookup(uint32_t device_id) const {
  std::shared_lock lock(devicesMu_);
  auto it = devices_.find(device_id);
  if (it == devices_.end()) return nullptr;
  return it->second;
}

std::vector<uint32_t> EmulatorDeviceManager::getDirtyDevices() const {
  std::vector<uint32_t> ids;
  {
    std::shared_lock lock(devicesMu_);
    ids.reserve(devices_.size());
    for (const auto& [id, record] : devices_) ids.push_back(id);
  }
  std::vector<uint32_t> dirty;
  for (uint32_t id : ids) {
    std::shared_ptr<EmulatorDeviceInfo> record = lookup(id);
    if (record && record->HasNews()) dirty.push_back(id);
  }
  return dirty;
}

base::Status EmulatorDeviceManager::CheckStartLocked(const EmulatorDeviceConfig& config) const {
  // A record that still holds an emulator connection is refused as still
  // running even after a final status (a stop that timed out): replacing it
  // would hide that connection from the port check below.
  if (auto it = devices_.find(config.ID); it != devices_.end()) {
    const EmulatorDeviceInfo& existing = *it->second;
    std::shared_lock lock(existing.mu);
    if (existing.IsActiveLocked() || (!existing.archived.load() && existing.holds_connection)) {
      log_.Warn("Device is already running", {{"deviceId", config.ID}});
      return base::Fail(base::Errorf("device {} is already running", config.ID));
    }
  }
  const bool mobile = config.DeviceType == types::kDeviceMobile;
  for (const auto& [id, record] : devices_) {
    if (id == config.ID || record->PortNumber != config.PortNumber) continue;
    std::shared_lock lock(record->mu);
    const bool connected = mobile && !record->archived.load() && record->holds_connection;
    if (!record->IsActiveLocked() && !connected) continue;
    log_.Warn("Port already in use by another device", {{"port", config.PortNumber}, {"existingDeviceId", id}});
    log_.Error("Port already in use", {{"port", config.PortNumber}});
    return base::Fail(base::Errorf("port {} is already in use by another device", config.PortNumber));
  }
  return base::Ok();
}

bool EmulatorDeviceManager::AcquireConnection(EmulatorDeviceInfo& record) {
  std::unique_lock lock(devicesMu_);
  if (auto it = devices_.find(record.ID); it == devices_.end() || it->second.get() != &record) {
    log_.Warn("Connection refused to a replaced run", {{"deviceId", record.ID}, {"port", record.PortNumber}});
    return false;
  }
  {
    std::shared_lock record_lock(record.mu);
    if (!record.IsActiveLocked()) {
      log_.Warn("Connection refused to a finished run", {{"deviceId", record.ID}, {"port", record.PortNumber}});
      return false;
    }
  }
  for (const auto& [id, other] : devices_) {
    if (other.get() == &record || other->PortNumber != record.PortNumber) continue;
    std::shared_lock other_lock(other->mu);
    if (other->archived.load() || (!other->holds_connection && !other->IsActiveLocked())) continue;
    log_.Warn("Port already in use by another device", {{"port", record.PortNumber}, {"existingDeviceId", id}});
    return false;
  }
  std::unique_lock record_lock(record.mu);
  record.holds_connection = true;
  return true;
}

void EmulatorDeviceManager::AddToGroup(uint32_t group_id, uint32_t device_id) {
  std::unique_lock lock(groupsMu_);
  auto it = groups_.find(group_id);
  if (it == groups_.end()) {
    log_.Debug("Creating new device group", {{"groupId", group_id}, {"deviceId", device_id}});
    groups_.emplace(group_id, std::vector<uint32_t>{device_id});
    return;
  }
  if (std::find(it->second.begin(), it->second.end(), device_id) != it->second.end()) return;
  log_.Debug("Adding device to existing group", {{"groupId", group_id}, {"deviceId", device_id}});
  it->second.push_back(device_id);
}

base::Status EmulatorDeviceManager::StartEngineDevice(const base::Context& ctx, const EmulatorDeviceConfig& config,
                                                      OnStoppedCallback on_stopped) {
  log_.Info("Starting engine device", {{"deviceId", config.ID},
                                       {"groupId", config.GroupID},
                                       {"port", config.PortNumber},
                                       {"deviceType", config.DeviceType},
                                       {"monitorIndex", config.MonitorIndex},
                                       {"monitorDesc", config.MonitorDescription},
                                       {"runCount", config.RunCount},
                                       {"macroSize", config.Macro.size()}});
  std::shared_ptr<EmulatorDeviceInfo> record;
  base::Context run_ctx;
  {
    // Held across the checks and the registration, so that concurrent
    // starts are decided one after the other.
    std::unique_lock lock(devicesMu_);
    if (auto refused = CheckStartLocked(config); !refused) return refused;

    run_ctx = ctx.WithCancel();
    auto buffer = NewQueuedLogBuffer(kDeviceLogLimit);
    buffer->SetMetadata(fmt::format("{}", config.ID), fmt::format("{}", config.GroupID));
    // The manager outlives every run it started (its destructor waits).
    record = std::make_shared<EmulatorDeviceInfo>(
        config, buffer, [run_ctx] { run_ctx.Cancel(); },
        log_.With({{"deviceId", config.ID}, {"groupId", config.GroupID}, {"port", config.PortNumber}}),
        static_cast<PortArbiter*>(this));

    // Weak: the record owns the engine that owns these.
    std::weak_ptr<EmulatorDeviceInfo> weak = record;
    auto set_status = [weak](const DeviceStatus& status) {
      if (auto r = weak.lock()) r->SetStatusFromEngine(status);
    };
    std::shared_ptr<Engine> engine = NewEngine(buffer, config.DeviceType, config.PortNumber, config.MonitorIndex,
                                               config.RunCount, set_status, options_.backends, weak);
    {
      std::unique_lock record_lock(record->mu);
      record->Engine = std::move(engine);
    }
    if (devices_.contains(config.ID)) log_.Debug("Replacing existing device in manager", {{"deviceId", config.ID}});
    devices_[config.ID] = record;
  }
  AddToGroup(config.GroupID, config.ID);

  if (auto started = StartRunTask(record, run_ctx, config.Macro, std::move(on_stopped)); !started) return started;
  record->logBuffer->Info(fmt::format("Device registered successfully in group {}", config.GroupID));
  log_.Info("Device started successfully", {{"deviceId", config.ID}, {"groupId", config.GroupID}});
  return base::Ok();
}

namespace {

// The body of a run's task. Nothing escapes it: a fault becomes the status
// "error" with "Device crashed unexpectedly", and archiving and the
// on-stopped callback still happen.
void RunDeviceTask(std::shared_ptr<EmulatorDeviceInfo> record, base::Context run_ctx, std::string macro_json,
                   OnStoppedCallback on_stopped) {
  const internal::utils::Logger& log = record->log;
  log.Info("Device task started");
  base::OptionalError fault;
  std::string panic_value;
  try {
    record->updateDeviceStatus(DeviceStatus(kStatusRunning), std::nullopt, "Starting device...");
    log.Info("Executing macro");
    std::shared_ptr<Engine> engine;
    {
      std::shared_lock lock(record->mu);
      engine = record->Engine;
    }
    base::Status result = engine ? engine->ExecuteMacro(run_ctx, macro_json) : base::Fail("device has no engine");
    if (!result) {
      std::unique_lock lock(record->mu);
      // A user's stop cancels the run, and the interpreter answers with its
      // cancellation error: that is the stop the user asked for, not a
      // failure. Any other error during a stop is still one.
      if (record->Status == kStatusStopping && IsOwnCancellation(result.error(), run_ctx)) {
        log.Info("Device stopped by user request", {{"reason", result.error().What()}});
        record->updateDeviceStatusLocked(DeviceStatus(kStatusStopped), std::nullopt, "Device stopped by user request");
      } else {
        log.Error("Macro execution failed", {Err(result.error())});
        record->updateDeviceStatusLocked(DeviceStatus(kStatusError), result.error(), "Macro execution failed");
      }
    } else {
      std::unique_lock lock(record->mu);
      if (record->Status == kStatusStopping) {
        log.Info("Device stopped by user request");
        record->updateDeviceStatusLocked(DeviceStatus(kStatusStopped), std::nullopt, "Device stopped by user request");
      } else {
        log.Info("Macro completed successfully");
        record->updateDeviceStatusLocked(DeviceStatus(kStatusStopped), std::nullopt, "Macro completed successfully");
      }
    }
  } catch (const std::exception& e) {
    panic_value = e.what();
    fault = base::Error(PanicText(e));
  } catch (...) {
    panic_value = "unknown exception";
    fault = base::Error(std::string(kUnknownPanic));
  }
  if (fault) {
    log.Error("Device task panicked", {Err(*fault), {"panicValue", panic_value}});
    record->updateDeviceStatus(DeviceStatus(kStatusError), fault, "Device crashed unexpectedly");
  }

  log.Info("Device task completed, archiving device");
  record->Archive();
  if (!on_stopped) return;
  log.Debug("Invoking onStopped callback", {{"portNumber", record->PortNumber}});
  try {
    on_stopped(record->ID, static_cast<uint32_t>(record->PortNumber));
  } catch (const std::exception& e) {
    log.Error("onStopped callback failed", {{"panicValue", e.what()}});
  } catch (...) {
    log.Error("onStopped callback failed", {{"panicValue", "unknown exception"}});
  }
}

}  // namespace

base::Status EmulatorDeviceManager::StartRunTask(std::shared_ptr<EmulatorDeviceInfo> record, base::Context run_ctx,
                                                 std::string macro_json, OnStoppedCallback on_stopped) {
  runs_->Begin();
  try {
    std::thread([tracker = runs_, record, run_ctx, macro_json = std::move(macro_json),
                 on_stopped = std::move(on_stopped)]() mutable {
      try {
        // Moved in, so that everything the run holds is gone before the
        // tracker reports the run as ended.
        RunDeviceTask(std::move(record), std::move(run_ctx), std::move(macro_json), std::move(on_stopped));
      } catch (...) {  // NOLINT(bugprone-empty-catch): the task body logs its own faults
      }
      tracker->End();
    }).detach();
  } catch (const std::system_error& e) {
    runs_->End();
    base::Error error = base::Errorf("failed to start device task: {}", e.what());
    record->updateDeviceStatus(DeviceStatus(kStatusError), error, "Device crashed unexpectedly");
    record->Archive();
    return base::Fail(std::move(error));
  }
  return base::Ok();
}

base::Status EmulatorDeviceManager::StopEngineDevice(uint32_t device_id) {
  log_.Info("Stop request received for device", {{"deviceId", device_id}});
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) {
    log_.Warn("Device not found during stop request", {{"deviceId", device_id}});
    return base::Fail(base::Errorf("device {} not found", device_id));
  }

  DeviceStatus current;
  std::function<void()> cancel;
  {
    std::unique_lock lock(record->mu);
    current = record->Status;
    if (current == kStatusRunning) {
      record->updateDeviceStatusLocked(DeviceStatus(kStatusStopping), std::nullopt,
                                       "Initiating device shutdown sequence");
      cancel = record->Cancel;
    }
  }
  if (current != kStatusRunning) {
    record->logBuffer->Warn(fmt::format("Stop request rejected - device status is {}", current));
    log_.Warn("Stop request rejected - device not running", {{"deviceId", device_id}, {"currentStatus", current}});
    return base::Fail(base::Errorf("device {} is not running (current status: {})", device_id, current));
  }

  if (cancel) {
    record->logBuffer->Debug("Canceling device context");
    log_.Debug("Canceling device context", {{"deviceId", device_id}});
    cancel();
  }
  record->logBuffer->Debug("Waiting for device operations to complete");
  log_.Debug("Waiting for device operations to complete", {{"deviceId", device_id}});

  auto completed = [&](const DeviceStatus& final_status) {
    record->logBuffer->Info("Device shutdown completed successfully");
    log_.Info("Device shutdown completed successfully", {{"deviceId", device_id}, {"finalStatus", final_status}});
    return base::Ok();
  };
  const base::Clock::time_point deadline = base::Clock::now() + options_.stop_timeout;
  const base::Context waits = base::Context::Background();
  while (true) {
    DeviceStatus status;
    {
      std::shared_lock lock(record->mu);
      status = record->Status;
    }
    if (IsFinalStatus(status)) return completed(status);
    const base::Clock::time_point now = base::Clock::now();
    if (now >= deadline) break;
    (void)waits.WaitFor(std::min<base::Clock::duration>(options_.stop_poll_interval, deadline - now));
  }

  base::Error error = base::Errorf("timeout waiting for device {} to stop", device_id);
  {
    std::unique_lock lock(record->mu);
    // The run may have ended between the last look and this lock: its final
    // status stands, and the stop succeeded.
    if (IsFinalStatus(record->Status)) {
      DeviceStatus final_status = record->Status;
      lock.unlock();
      return completed(final_status);
    }
    record->updateDeviceStatusLocked(DeviceStatus(kStatusError), error, "Device shutdown timed out");
  }
  log_.Error("Timeout waiting for device to stop", {{"deviceId", device_id}, Err(error)});
  return base::Fail(std::move(error));
}

base::Result<DeviceStatus> EmulatorDeviceManager::GetDeviceStatus(uint32_t device_id) {
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) {
    log_.Debug("Device not found when getting status", {{"deviceId", device_id}});
    return base::Fail(base::Errorf("device {} not found", device_id));
  }
  if (record->archived.load()) {
    log_.Debug("Archived device status requested, returning stopped", {{"deviceId", device_id}});
    return DeviceStatus(kStatusStopped);
  }
  std::shared_lock lock(record->mu);
  log_.Debug("Retrieved device status", {{"deviceId", device_id}, {"status", record->Status}});
  return record->Status;
}

bool EmulatorDeviceManager::IsDeviceRunning(uint32_t device_id) {
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) return false;
  std::shared_lock lock(record->mu);
  return record->IsRunningLocked();
}

int EmulatorDeviceManager::CountRunningDevices() {
  std::shared_lock lock(devicesMu_);
  int count = 0;
  for (const auto& [id, record] : devices_) {
    if (record->PortNumber <= 0) continue;
    std::shared_lock record_lock(record->mu);
    if (record->IsRunningLocked()) ++count;
  }
  return count;
}

base::Result<int> EmulatorDeviceManager::CountRunningDevicesInGroup(uint32_t group_id) {
  std::vector<uint32_t> members;
  {
    std::shared_lock lock(groupsMu_);
    auto it = groups_.find(group_id);
    if (it == groups_.end()) {
      log_.Debug("Group not found when counting running devices", {{"groupId", group_id}});
      return base::Fail(base::Errorf("group {} not found", group_id));
    }
    members = it->second;
  }
  int count = 0;
  for (uint32_t id : members) {
    if (IsDeviceRunning(id)) ++count;
  }
  log_.Debug("Counted running devices in group",
             {{"groupId", group_id}, {"runningCount", count}, {"totalDevices", members.size()}});
  return count;
}

DeviceStatusMap EmulatorDeviceManager::GetGroupInfo(uint32_t group_id) {
  log_.Debug("Getting group information", {{"groupId", group_id}});
  std::vector<uint32_t> members;
  {
    std::shared_lock lock(groupsMu_);
    auto it = groups_.find(group_id);
    if (it == groups_.end()) {
      log_.Debug("Group not found", {{"groupId", group_id}});
      return {};
    }
    members = it->second;
  }
  std::map<uint32_t, DeviceStatusInfo> devices;
  for (uint32_t id : members) {
    std::shared_ptr<EmulatorDeviceInfo> record = lookup(id);
    if (!record) {
      log_.Debug("Device in group not found", {{"groupId", group_id}, {"deviceId", id}});
      continue;
    }
    std::shared_lock lock(record->mu);
    devices.emplace(id,
                    DeviceStatusInfo{record->Status, record->logBuffer->GetLogs(), record->LastError, record->MacroID});
  }
  log_.Debug("Group information retrieved", {{"groupId", group_id}, {"deviceCount", devices.size()}});
  DeviceStatusMap result;
  result.emplace(group_id, std::move(devices));
  return result;
}

void EmulatorDeviceManager::ClearDeviceLogs(uint32_t device_id) {
  if (std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id)) record->logBuffer->Clear();
}

base::Result<std::vector<types::LogEntry>> EmulatorDeviceManager::GetDeviceLogs(uint32_t device_id) {
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) return base::Fail(base::Errorf("device {} not found", device_id));
  return record->logBuffer->GetLogs();
}

base::Result<base::OptionalError> EmulatorDeviceManager::GetLastError(uint32_t device_id) {
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) return base::Fail(base::Errorf("device {} not found", device_id));
  std::shared_lock lock(record->mu);
  return record->LastError;
}

base::Result<bool> EmulatorDeviceManager::IsDeviceArchived(uint32_t device_id) {
  std::shared_ptr<EmulatorDeviceInfo> record = lookup(device_id);
  if (!record) return base::Fail(base::Errorf("device {} not found", device_id));
  return record->archived.load();
}

base::Result<bool> EmulatorDeviceManager::IsDeviceInGroup(uint32_t device_id, uint32_t group_id) {
  std::shared_lock lock(groupsMu_);
  auto it = groups_.find(group_id);
  if (it == groups_.end()) return base::Fail(base::Errorf("group {} not found", group_id));
  return std::find(it->second.begin(), it->second.end(), device_id) != it->second.end();
}

void EmulatorDeviceManager::Stop() {
  StopMonitoring();
  std::vector<std::function<void()>> cancels;
  {
    std::shared_lock lock(devicesMu_);
    for (const auto& [id, record] : devices_) {
      std::shared_lock record_lock(record->mu);
      if (record->Cancel) cancels.push_back(record->Cancel);
    }
  }
  log_.Info("Cancelling every device run", {{"runCount", cancels.size()}});
  // Outside the locks: a cancellation runs the run context's callbacks.
  for (const auto& cancel : cancels) cancel();
}

bool EmulatorDeviceManager::Join(std::chrono::nanoseconds timeout) {
  const base::Clock::time_point deadline = base::Clock::now() + timeout;
  if (!runs_->WaitIdle(timeout)) return false;
  return JoinMonitors(
      std::max<std::chrono::nanoseconds>(deadline - base::Clock::now(), std::chrono::nanoseconds::zero()));
}

bool EmulatorDeviceManager::WaitForRuns(std::chrono::nanoseconds timeout) { return runs_->WaitIdle(timeout); }

int EmulatorDeviceManager::ActiveRuns() const { return runs_->Active(); }

}  // namespace macro
