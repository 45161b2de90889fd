// The run record of the device-run manager: one per device identifier, the
// latest start's. It keeps the run's status, last error and run log, holds
// the run's engine and its cancel function, and hosts that engine (the port
// hold goes through the manager, which sees every record).
//
// Lock order: the manager's devices lock, then a record's mu, then that
// record's log buffer (innermost).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/utils/logger.h"
#include "pkg/macro/engine.h"
#include "pkg/macro/log_buffer.h"
#include "pkg/types/kinds.h"
#include "pkg/types/log_entry.h"

namespace macro {

// The run log of a run keeps this many entries.
inline constexpr int kDeviceLogLimit = 100;

// "stopped" or "error": the run is over.
bool IsFinalStatus(const DeviceStatus& status);

// The host's start request.
struct EmulatorDeviceConfig {
  uint32_t ID = 0;                 // device identifier: the key of the run record
  uint32_t GroupID = 0;            // the group the device belongs to
  int64_t PortNumber = 0;          // the emulator's local ADB port; 0 for desktop runs
  std::string Macro;               // the macro document
  uint32_t MacroID = 0;            // reported back with the status
  types::DeviceType DeviceType;    // "mobile" or "desktop"
  int MonitorIndex = -1;           // the display of a desktop run
  std::string MonitorDescription;  // for the diagnostic log only
  int64_t RunCount = 0;            // how many times the program runs
};

class EmulatorDeviceInfo;

// Decides the port holds of a manager's runs (the manager, which sees all
// its records).
class PortArbiter {
 public:
  virtual ~PortArbiter() = default;
  // Grants `record` the hold on its port, or refuses it.
  virtual bool AcquireConnection(EmulatorDeviceInfo& record) = 0;
};

// One run record; it hosts its run's engine.
class EmulatorDeviceInfo final : public RunHost {
 public:
  // `arbiter` outlives the record's run.
  EmulatorDeviceInfo(const EmulatorDeviceConfig& config, std::shared_ptr<QueuedLogBuffer> logBuffer,
                     std::function<void()> cancel, internal::utils::Logger log, PortArbiter* arbiter = nullptr);

  // active: not archived, and neither "stopped" nor "error".
  bool IsActiveLocked() const;
  // "running", "starting", "connecting" or "downloading_assets".
  bool IsRunningLocked() const;

  // Records a status change and sets the change mark. With an error the
  // status becomes "error" and the error is kept (every time); without one
  // only a different status is set. `message` goes into the run log (ERROR
  // with the error, else INFO). The caller holds mu for writing.
  void updateDeviceStatusLocked(const DeviceStatus& status, const base::OptionalError& error, std::string_view message);
  void updateDeviceStatus(const DeviceStatus& status, const base::OptionalError& error, std::string_view message);

  // The status change an engine asks for. A status the user's stop or a
  // final status has set is kept: from "stopping", "stopped" or "error"
  // nothing changes (the run's task records how a stopped run ended).
  void SetStatusFromEngine(const DeviceStatus& status);
  void SetConnectionHeld(bool held);

  // The engine's port hold, decided by the arbiter (granted without one).
  bool HoldPort() override;
  void ReleasePort() override;

  struct Updates {
    uint32_t MacroID = 0;
    uint32_t GroupID = 0;
    DeviceStatus Status;
    base::OptionalError LastError;
    std::vector<types::LogEntry> Logs;
  };
  // The snapshot and the new log entries; clears the change mark.
  Updates ConsumeUpdates();
  // The change mark or the buffer's dirty mark, read without the lock.
  bool HasNews() const;

  // Sets archived and the change mark, cancels the run's context, drops the
  // engine and the cancel function (destroyed outside the lock).
  void Archive();

  mutable std::shared_mutex mu;  // over Status, LastError, engine, Cancel, holds_connection
  const uint32_t ID;
  const uint32_t GroupID;
  const uint32_t MacroID;
  DeviceStatus Status;
  base::OptionalError LastError;
  std::shared_ptr<macro::Engine> Engine;
  const std::shared_ptr<QueuedLogBuffer> logBuffer;
  std::function<void()> Cancel;
  const int64_t PortNumber;
  std::atomic<bool> isDirty{true};
  std::atomic<bool> archived{false};
  const std::string MonitorDescription;
  const internal::utils::Logger log;
  // Set while the emulator connection is attempted or held; cleared once it
  // failed or has been disconnected.
  bool holds_connection = false;

 private:
  PortArbiter* const arbiter_;
};

}  // namespace macro
