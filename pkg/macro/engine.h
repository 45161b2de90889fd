// The run of one macro document on one device: decode, download the assets,
// check the target kind, connect the device, convert the commands and run
// the program as many times as asked. The device-run manager builds one
// engine per run and calls ExecuteMacro once, on the run's own task.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/adb/adb_device.h"
#include "internal/registry/registry.h"
#include "internal/utils/logger.h"
#include "pkg/macro/log_buffer.h"
#include "pkg/macro/macro_dto.h"
#include "pkg/types/asset.h"
#include "pkg/types/device.h"
#include "pkg/types/kinds.h"

namespace engine {
class Processor;
}

namespace macro {

// The status text of a device run.
using DeviceStatus = std::string;

inline constexpr std::string_view kStatusStarting = "starting";
inline constexpr std::string_view kStatusDownloadingAssets = "downloading_assets";
inline constexpr std::string_view kStatusConnecting = "connecting";
inline constexpr std::string_view kStatusRunning = "running";
inline constexpr std::string_view kStatusStopping = "stopping";
inline constexpr std::string_view kStatusStopped = "stopped";
inline constexpr std::string_view kStatusError = "error";

// The pause after a failed emulator connection, before the run ends.
inline constexpr std::chrono::seconds kConnectFailurePause{1};
// How long disconnecting the emulator may take at the end of a run (the
// device's own limit); it never follows the run's context, which may have
// been cancelled by then.
inline constexpr std::chrono::seconds kEngineDisconnectTimeout = platform::adb::kDisconnectTimeout;

// Connects the emulator at 127.0.0.1:`port` through the process's ADB manager.
using ConnectEmulatorFn =
    std::function<base::Result<std::shared_ptr<types::Device>>(const base::Context& ctx, uint16_t port)>;

// The desktop device held by one run.
struct DesktopReservation {
  std::shared_ptr<types::Device> device;
  // Ends the reservation; called once, when the run lets go of the desktop.
  std::function<void()> release;
};

// A run's asset downloader as the engine uses it: it downloads the macro's
// assets, serves them to the commands, and is closed when the run ends.
class RunAssets : public types::Asset {
 public:
  virtual base::Status DownloadAssets(const std::vector<AssetDTO>& assets) = 0;
  // Releases the decoded images; never fails.
  virtual base::Status Close() = 0;
};

using SetDeviceStatusFn = std::function<void(const DeviceStatus&)>;

// What a run's engine asks of the run that hosts it, beside the status
// setter: the hold on its emulator's port. The device-run manager's run
// record implements it, refusing the hold while another of its runs holds
// or may still take the same port.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // Asked as the emulator connection is about to be attempted (a connection
  // under way counts as held): whether the run may hold its port.
  virtual bool HoldPort() = 0;
  // Once the connection failed or has been disconnected.
  virtual void ReleasePort() = 0;
};

// What an engine reaches outside itself. Every field may be replaced (tests
// use fake devices and a registry of their own).
struct EngineBackends {
  // The process's ADB manager as its connect operation: the error of a set-up
  // that failed on this call, or an empty function when one failed before.
  std::function<base::Result<ConnectEmulatorFn>()> get_adb_manager;
  // The ADB program's path, for the run's log line (the process's wiring
  // hands the same lookup down to the ADB manager's set-up).
  std::function<base::Result<std::string>()> get_adb_path;
  // Reserves the process's desktop device and sets its display; fails when
  // another run holds it. `ctx` is the run's context.
  std::function<base::Result<DesktopReservation>(const base::Context& ctx, int monitor_index)> reserve_desktop;
  // The run's asset downloader, writing into the run log.
  std::function<base::Result<std::shared_ptr<RunAssets>>(std::shared_ptr<QueuedLogBuffer> logger)> new_asset_downloader;
  // Null: the process's command registry.
  const registry::Registry* registry = nullptr;
  // Absent: the engine's logger.
  std::optional<internal::utils::Logger> logger;
  std::chrono::nanoseconds connect_failure_pause = kConnectFailurePause;
  std::chrono::nanoseconds disconnect_timeout = kEngineDisconnectTimeout;
};

// The mobile half of the production wiring: the process's ADB manager
// (set up once, with the carried ADB program; after a failed set-up later
// runs get no manager) and that program's path.
void UseProcessEmulatorBackend(EngineBackends& backends);
// The desktop half: the process's desktop device, acquired for the run and
// set to its display, released when the run ends.
void UseProcessDesktopBackend(EngineBackends& backends);
// The real asset downloader (NewAssetsDownloader with its default timings);
// its structured records go to `logger`, or to the engine's logger.
std::function<base::Result<std::shared_ptr<RunAssets>>(std::shared_ptr<QueuedLogBuffer>)> AssetsDownloaderFactory(
    std::optional<internal::utils::Logger> logger = std::nullopt);

// The production wiring: the backends above, the process's registry and the
// engine's logger.
EngineBackends DefaultEngineBackends();

struct EngineConfig {
  types::DeviceType DeviceType;  // "mobile"; anything else is driven as the desktop
  int64_t PortNumber = 0;        // the emulator's ADB port (mobile)
  int MonitorIndex = -1;         // the display of a desktop run
  int64_t RunCount = 0;          // below 1: once
  SetDeviceStatusFn SetDeviceStatus;

  // "device type is required"; for "mobile", "port number must be between
  // 1024 and 65535" (both ends allowed).
  base::Status ValidateConfig() const;
};

class DeviceLease;
class DeviceSource;

class Engine {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Runs the document; call once per engine, on a task that may block for
  // the whole run. On every way out the device is disconnected or released
  // first, then the run's context is cancelled, then the asset downloader is
  // closed. Exceptions from the parts it calls are not caught here: the
  // run's task contains them.
  base::Status ExecuteMacro(const base::Context& ctx, const std::string& macroJSON);

  const EngineConfig& Config() const { return config_; }

 private:
  friend std::shared_ptr<Engine> NewEngine(std::shared_ptr<QueuedLogBuffer>, types::DeviceType, int64_t, int, int64_t,
                                           SetDeviceStatusFn, EngineBackends, std::weak_ptr<RunHost>);
  friend class EmulatorSource;
  friend class DesktopSource;
  Engine(std::shared_ptr<QueuedLogBuffer> logger, EngineConfig config, EngineBackends backends,
         std::weak_ptr<RunHost> host);

  // The converted main program and subroutines of one document.
  struct Program;

  void SetStatus(std::string_view status) const;
  // Whether the run may hold its port (always, without a host).
  bool HoldPort() const;
  void ReleasePort() const;
  void WriteUser(std::string_view level, std::string_view message) const;
  void LogSystemInformation() const;

  // The steps of ExecuteMacro, in their order.
  base::Result<MacroDTO> Decode(const std::string& macroJSON) const;
  base::Result<std::shared_ptr<RunAssets>> OpenAssets() const;
  base::Status DownloadAssets(RunAssets& assets, const MacroDTO& macro) const;
  base::Status CheckDeviceKind(const MacroDTO& macro) const;
  base::Result<DeviceLease> AcquireDevice(const base::Context& run_ctx);
  base::Result<Program> Convert(const MacroDTO& macro) const;
  void BuildProcessor(const std::shared_ptr<types::Device>& device, const std::shared_ptr<RunAssets>& assets,
                      const Program& program);
  base::Status RunLoop(const base::Context& run_ctx, const Program& program, base::Clock::time_point started) const;

  std::shared_ptr<engine::Processor> processor_;
  std::shared_ptr<QueuedLogBuffer> logger_;
  EngineConfig config_;
  internal::utils::Logger engineLogger_;
  EngineBackends backends_;
  std::weak_ptr<RunHost> host_;
  // Chosen once by the device kind: the emulator on the run's port, or the
  // desktop on its display.
  std::unique_ptr<DeviceSource> source_;
};

// Never fails: an invalid configuration is written to the run log as
// "Invalid engine configuration" and the engine is built all the same.
// `host` is the run record hosting the run; without one the port hold is
// always granted.
std::shared_ptr<Engine> NewEngine(std::shared_ptr<QueuedLogBuffer> logger, types::DeviceType deviceType,
                                  int64_t portNumber, int monitorIndex, int64_t runCount,
                                  SetDeviceStatusFn setDeviceStatus, EngineBackends backends = DefaultEngineBackends(),
                                  std::weak_ptr<RunHost> host = {});

}  // namespace macro
