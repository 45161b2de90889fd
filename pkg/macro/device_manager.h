// The device-run manager: the engine's host interface. It keeps one run
// record per device identifier, groups device identifiers by group, drives
// each run's Engine on a task of its own, and reports back through the
// status poller and the on-stopped callback.
//
// Lock order: devicesMu_, then a record's mu, then that record's log buffer
// (innermost). groupsMu_ is never held together with those; monitorMu_ only
// around replacing or stopping the monitor. The shared mutexes are not
// recursive: whatever records a status while holding a record's lock uses
// the ...Locked variants.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/task_tracker.h"
#include "internal/utils/logger.h"
#include "pkg/macro/engine.h"
#include "pkg/macro/log_buffer.h"
#include "pkg/macro/run_record.h"
#include "pkg/types/kinds.h"
#include "pkg/types/log_entry.h"

namespace macro {

// How long a stop request waits for the run to end, and how often it looks.
inline constexpr std::chrono::seconds kStopTimeout{30};
inline constexpr std::chrono::milliseconds kStopPollInterval{100};

// A status snapshot of one run.
struct DeviceStatusInfo {
  DeviceStatus CurrentStatus;
  // The monitor's reports: the entries new since the last collection, or
  // nothing when there are none (the workbench sends null then). Queries
  // (GetGroupInfo): every stored entry, an empty list when there are none.
  std::optional<std::vector<types::LogEntry>> LatestLogs;
  base::OptionalError LastError;
  uint32_t MacroID = 0;
};

// Group identifier -> device identifier -> snapshot.
using DeviceStatusMap = std::map<uint32_t, std::map<uint32_t, DeviceStatusInfo>>;

using MonitoringCallback = std::function<void(DeviceStatusMap)>;
// Called with the device identifier and the port once a run is over.
using OnStoppedCallback = std::function<void(uint32_t device_id, uint32_t port)>;

class DeviceMonitor;

struct EmulatorDeviceManagerOptions {
  // What every run's engine uses.
  EngineBackends backends = DefaultEngineBackends();
  // Absent: the engine's logger. Gets "module" = "device_manager".
  std::optional<internal::utils::Logger> logger;
  std::chrono::nanoseconds stop_timeout = kStopTimeout;
  std::chrono::nanoseconds stop_poll_interval = kStopPollInterval;
};

class EmulatorDeviceManager final : private PortArbiter {
 public:
  explicit EmulatorDeviceManager(EmulatorDeviceManagerOptions options = {});
  // Stops the status poller and waits for the pollers' and the runs' tasks
  // (the process-wide manager is never destroyed).
  ~EmulatorDeviceManager();
  EmulatorDeviceManager(const EmulatorDeviceManager&) = delete;
  EmulatorDeviceManager& operator=(const EmulatorDeviceManager&) = delete;

  // Refuses "device %d is already running" and "port %d is already in use by
  // another device"; otherwise registers the run and starts its task.
  base::Status StartEngineDevice(const base::Context& ctx, const EmulatorDeviceConfig& config,
                                 OnStoppedCallback on_stopped);
  // "device %d not found", "device %d is not running (current status: %s)",
  // "timeout waiting for device %d to stop". Blocks for the whole wait.
  base::Status StopEngineDevice(uint32_t device_id);
  // "stopped" for an archived record; "device %d not found".
  base::Result<DeviceStatus> GetDeviceStatus(uint32_t device_id);
  bool IsDeviceRunning(uint32_t device_id);
  // Running records with a port above 0.
  int CountRunningDevices();
  // "group %d not found".
  base::Result<int> CountRunningDevicesInGroup(uint32_t group_id);
  // Every entry of each member's log: the monitor does not send them again.
  DeviceStatusMap GetGroupInfo(uint32_t group_id);
  void ClearDeviceLogs(uint32_t device_id);
  // Replaces the monitor; an interval of zero or less is taken as 1 second.
  void StartMonitoring(MonitoringCallback callback, std::chrono::nanoseconds interval);
  void StopMonitoring();
  base::Result<std::vector<types::LogEntry>> GetDeviceLogs(uint32_t device_id);
  base::Result<base::OptionalError> GetLastError(uint32_t device_id);
  base::Result<bool> IsDeviceArchived(uint32_t device_id);
  // "group %d not found".
  base::Result<bool> IsDeviceInGroup(uint32_t device_id, uint32_t group_id);

  // Lifecycle. Runs start with StartEngineDevice and the status poller with
  // StartMonitoring. Stop stops the poller and cancels every run still
  // going: each then ends through its own cancellation, archived with its
  // final status, its on-stopped callback called. Join waits until every
  // run's task and every poller's task has ended (call Stop or
  // StopMonitoring first, or a running poller keeps it waiting); false when
  // `timeout` passed first.
  void Stop();
  bool Join(std::chrono::nanoseconds timeout);
  // Waits until every run's task has ended; false when `timeout` passed first.
  bool WaitForRuns(std::chrono::nanoseconds timeout);
  // How many runs' tasks are still going.
  int ActiveRuns() const;

  // What the status poller reads: the record of a device identifier, or
  // none; the identifiers of the records with news; the manager's
  // diagnostic log.
  std::shared_ptr<EmulatorDeviceInfo> lookup(uint32_t device_id) const;
  std::vector<uint32_t> getDirtyDevices() const;
  const internal::utils::Logger& DiagnosticLog() const { return log_; }

 private:
  // A start refusal, checked under devicesMu_ held for writing.
  base::Status CheckStartLocked(const EmulatorDeviceConfig& config) const;
  void AddToGroup(uint32_t group_id, uint32_t device_id);
  // Stops the current poller and keeps it until it is joined; under monitorMu_.
  void RetireMonitorLocked();
  // Joins every poller, the current one included; true when none is left.
  bool JoinMonitors(std::chrono::nanoseconds timeout);
  // Grants a run the hold on its emulator port, decided under devicesMu_
  // like a start: only the record registered for its identifier, while it
  // is active, and only while no other record holds the port or is active
  // on it. A run whose stop timed out before it reached its connection, or
  // whose record was replaced, is refused.
  bool AcquireConnection(EmulatorDeviceInfo& record) override;
  // Fails only when no thread can be started; the record is then archived.
  base::Status StartRunTask(std::shared_ptr<EmulatorDeviceInfo> record, base::Context run_ctx, std::string macro_json,
                            OnStoppedCallback on_stopped);

  mutable std::shared_mutex devicesMu_;
  std::map<uint32_t, std::shared_ptr<EmulatorDeviceInfo>> devices_;
  mutable std::shared_mutex groupsMu_;
  std::map<uint32_t, std::vector<uint32_t>> groups_;
  internal::utils::Logger log_;
  std::mutex monitorMu_;
  std::shared_ptr<DeviceMonitor> monitor_;
  // Pollers stopped and not yet joined (under monitorMu_): a poller's last
  // callback may still run after it was replaced.
  std::vector<std::shared_ptr<DeviceMonitor>> stoppedMonitors_;

  EmulatorDeviceManagerOptions options_;
  std::shared_ptr<base::TaskTracker> runs_ = std::make_shared<base::TaskTracker>();
};

// The process's manager, built on the first call (concurrent first callers
// wait) and never destroyed: run tasks may outlive main.
EmulatorDeviceManager& GetEmulatorDeviceManager();

// Test hook: `adjust` edits the options the process's manager is built with
// (short stop waits, short asset time limits), so that whole-program tests
// can drive the production manager. Takes effect only before the first
// GetEmulatorDeviceManager call: false, and nothing changes, afterwards.
bool AdjustProcessManagerOptionsForTesting(std::function<void(EmulatorDeviceManagerOptions&)> adjust);

}  // namespace macro
