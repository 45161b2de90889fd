#include "pkg/macro/run_record.h"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "internal/utils/engine_logger.h"

namespace macro {

using internal::utils::Err;

bool IsFinalStatus(const DeviceStatus& status) { return status == kStatusStopped || status == kStatusError; }

EmulatorDeviceInfo::EmulatorDeviceInfo(const EmulatorDeviceConfig& config, std::shared_ptr<QueuedLogBuffer> logBuffer,
                                       std::function<void()> cancel, internal::utils::Logger log, PortArbiter* arbiter)
    : ID(config.ID),
      GroupID(config.GroupID),
      MacroID(config.MacroID),
      Status(kStatusStarting),
      logBuffer(std::move(logBuffer)),
      Cancel(std::move(cancel)),
      PortNumber(config.PortNumber),
      MonitorDescription(config.MonitorDescription),
      log(std::move(log)),
      arbiter_(arbiter) {}

bool EmulatorDeviceInfo::IsActiveLocked() const { return !archived.load() && !IsFinalStatus(Status); }

bool EmulatorDeviceInfo::IsRunningLocked() const {
  return Status == kStatusRunning || Status == kStatusStarting || Status == kStatusConnecting ||
         Status == kStatusDownloadingAssets;
}

void EmulatorDeviceInfo::updateDeviceStatusLocked(const DeviceStatus& status, const base::OptionalError& error,
                                                  std::string_view message) {
  const DeviceStatus old = Status;
  if (error) {
    LastError = error;
    Status = DeviceStatus(kStatusError);
    logBuffer->Error(message, error);
    log.Error(message, {Err(*error), {"oldStatus", old}, {"newStatus", kStatusError}});
    isDirty.store(true);
    return;
  }
  if (status == old) return;
  Status = status;
  logBuffer->Info(message);
  log.Info(message, {{"oldStatus", old}, {"newStatus", status}});
  isDirty.store(true);
}

void EmulatorDeviceInfo::updateDeviceStatus(const DeviceStatus& status, const base::OptionalError& error,
                                            std::string_view message) {
  std::unique_lock lock(mu);
  updateDeviceStatusLocked(status, error, message);
}

void EmulatorDeviceInfo::SetStatusFromEngine(const DeviceStatus& status) {
  std::unique_lock lock(mu);
  const DeviceStatus old = Status;
  // A user's stop must not be overwritten by the engine's "running", nor a
  // timed-out or finished run come back to life. Nor by the engine's
  // "error": a stopped run fails its connection with the stop's own
  // cancellation, and the run's task decides from the returned error
  // whether the stop or a real failure ended the run.
  const bool settled = archived.load() || old == kStatusStopping || IsFinalStatus(old);
  if (settled) {
    log.Debug("Engine status change ignored", {{"currentStatus", old}, {"requestedStatus", status}});
    return;
  }
  updateDeviceStatusLocked(status, std::nullopt, fmt::format("Device status changed to: {}", status));
  log.Info("Device status updated", {{"oldStatus", old}, {"newStatus", Status}});
}

void EmulatorDeviceInfo::SetConnectionHeld(bool held) {
  std::unique_lock lock(mu);
  holds_connection = held;
}

bool EmulatorDeviceInfo::HoldPort() {
  if (arbiter_ == nullptr) {
    SetConnectionHeld(true);
    return true;
  }
  return arbiter_->AcquireConnection(*this);
}

void EmulatorDeviceInfo::ReleasePort() { SetConnectionHeld(false); }

EmulatorDeviceInfo::Updates EmulatorDeviceInfo::ConsumeUpdates() {
  Updates updates;
  {
    // Every change that sets the mark does so under the write lock, so a
    // later change marks the record again for the next collection.
    std::shared_lock lock(mu);
    updates.MacroID = MacroID;
    updates.GroupID = GroupID;
    updates.Status = Status;
    updates.LastError = LastError;
    isDirty.store(false);
  }
  updates.Logs = logBuffer->GetNewLogs();
  log.Debug("Device updates consumed", {{"groupId", updates.GroupID},
                                        {"status", updates.Status},
                                        {"hasError", updates.LastError.has_value()},
                                        {"logCount", updates.Logs.size()}});
  return updates;
}

bool EmulatorDeviceInfo::HasNews() const { return isDirty.load() || logBuffer->IsDirty(); }

void EmulatorDeviceInfo::Archive() {
  std::shared_ptr<macro::Engine> engine;
  std::function<void()> cancel;
  {
    std::unique_lock lock(mu);
    archived.store(true);
    isDirty.store(true);
    engine = std::move(Engine);
    cancel = std::move(Cancel);
    Engine = nullptr;
    Cancel = nullptr;
  }
  // The run's context is a child of the host's: ending it takes the run out
  // of the parent's list. The engine goes outside the lock, since its
  // commands' clean-up may call anything.
  if (cancel) cancel();
}

}  // namespace macro
