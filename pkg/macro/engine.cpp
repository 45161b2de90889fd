#include "pkg/macro/engine.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/utsname.h>

#include <exception>
#include <thread>
#include <utility>

#include "assets/tools.h"
#include "base/format.h"
#include "internal/engine/processor.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/desktop/desktop_device.h"
#include "internal/utils/build_info.h"
#include "internal/utils/engine_logger.h"
#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/convert.h"

namespace macro {

namespace {

using internal::utils::Err;
using internal::utils::Logger;

// Runs a clean-up step when the scope is left, however it is left. Clean-up
// must not stop halfway, so a step's exception is swallowed here (the steps
// log their own faults first).
class ScopeExit {
 public:
  ScopeExit() = default;
  explicit ScopeExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (!fn_) return;
    try {
      fn_();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
    }
  }
  void Set(std::function<void()> fn) { fn_ = std::move(fn); }

 private:
  std::function<void()> fn_;
};

// Runs one exit step, logging a fault instead of letting it skip the others.
void RunExitStep(const Logger& log, std::string_view step, const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    log.Error("Clean-up step failed", {{"step", step}, {"panicValue", e.what()}});
  } catch (...) {
    log.Error("Clean-up step failed", {{"step", step}, {"panicValue", "unknown exception"}});
  }
}

class DownloaderAssets final : public RunAssets {
 public:
  explicit DownloaderAssets(std::shared_ptr<AssetsDownloader> downloader) : downloader_(std::move(downloader)) {}

  std::string GetAssetPath(const std::string& asset_id) override { return downloader_->GetAssetPath(asset_id); }
  base::Result<cv::Mat> GetImage(const std::string& asset_id) override { return downloader_->GetImage(asset_id); }
  base::Status DownloadAssets(const std::vector<AssetDTO>& assets) override {
    return downloader_->DownloadAssets(assets);
  }
  base::Status Close() override { return downloader_->Close(); }

 private:
  std::shared_ptr<AssetsDownloader> downloader_;
};

// The platform in the names the structured records have always used.
std::string_view OsName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string ArchName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#else
  struct utsname u {};
  if (::uname(&u) == 0) return u.machine;
  return "unknown";
#endif
}

struct MemoryStats {
  uint64_t alloc_mb = 0;  // in use by the program
  uint64_t sys_mb = 0;    // obtained from the system by the allocator
};

MemoryStats ReadMemoryStats() {
  struct mallinfo2 info = ::mallinfo2();
  constexpr uint64_t kMiB = 1024 * 1024;
  return MemoryStats{(info.uordblks + info.hblkhd) / kMiB, (info.arena + info.hblkhd) / kMiB};
}

bool IsMobile(const types::DeviceType& type) { return type == types::kDeviceMobile; }

}  // namespace

void UseProcessEmulatorBackend(EngineBackends& backends) {
  backends.get_adb_manager = []() -> base::Result<ConnectEmulatorFn> {
    base::Result<platform::adb::ADBManager*> manager = platform::adb::GetADBManager();
    if (!manager) return base::Fail(std::move(manager.error()));
    if (*manager == nullptr) return ConnectEmulatorFn{};
    return ConnectEmulatorFn([adb = *manager](const base::Context& ctx,
                                              uint16_t port) -> base::Result<std::shared_ptr<types::Device>> {
      auto device = adb->ConnectDevice(ctx, port);
      if (!device) return base::Fail(std::move(device.error()));
      return std::shared_ptr<types::Device>(std::move(*device));
    });
  };
  backends.get_adb_path = [] { return assets::GetADBPath(); };
}

void UseProcessDesktopBackend(EngineBackends& backends) {
  backends.reserve_desktop = [](const base::Context&, int monitor_index) -> base::Result<DesktopReservation> {
    platform::desktop::DesktopDevice* desktop = platform::desktop::GetDesktopDevice();
    if (base::Status acquired = desktop->Acquire(); !acquired) return base::Fail(std::move(acquired.error()));
    desktop->SetMonitorIndex(monitor_index);
    // The process-wide device is never destroyed: the run borrows it.
    std::shared_ptr<types::Device> borrowed(desktop, [](types::Device*) {});
    return DesktopReservation{std::move(borrowed), [desktop] { desktop->Release(); }};
  };
}

std::function<base::Result<std::shared_ptr<RunAssets>>(std::shared_ptr<QueuedLogBuffer>)> AssetsDownloaderFactory(
    std::optional<internal::utils::Logger> logger) {
  return [logger](std::shared_ptr<QueuedLogBuffer> buffer) -> base::Result<std::shared_ptr<RunAssets>> {
    AssetsDownloaderOptions options;
    options.logger = logger;
    auto downloader = NewAssetsDownloader(std::move(buffer), std::move(options));
    if (!downloader) return base::Fail(std::move(downloader.error()));
    return std::shared_ptr<RunAssets>(std::make_shared<DownloaderAssets>(std::move(*downloader)));
  };
}

EngineBackends DefaultEngineBackends() {
  EngineBackends backends;
  UseProcessEmulatorBackend(backends);
  UseProcessDesktopBackend(backends);
  backends.new_asset_downloader = AssetsDownloaderFactory();
  return backends;
}

base::Status EngineConfig::ValidateConfig() const {
  if (DeviceType.empty()) return base::Fail("device type is required");
  if (IsMobile(DeviceType) && (PortNumber < 1024 || PortNumber > 65535)) {
    return base::Fail("port number must be between 1024 and 65535");
  }
  return base::Ok();
}

Engine::Engine(std::shared_ptr<QueuedLogBuffer> logger, EngineConfig config, EngineBackends backends,
               ConnectionListener on_connection)
    : logger_(std::move(logger)),
      config_(std::move(config)),
      backends_(std::move(backends)),
      on_connection_(std::move(on_connection)) {
  Logger base_logger = backends_.logger ? *backends_.logger : internal::utils::GetLogger();
  engineLogger_ = base_logger.With({{"module", "brackwell"}, {"deviceType", config_.DeviceType}});
  engineLogger_ = IsMobile(config_.DeviceType) ? engineLogger_.With("port", config_.PortNumber)
                                               : engineLogger_.With("monitorIndex", config_.MonitorIndex);
}

Engine::~Engine() = default;

std::shared_ptr<Engine> NewEngine(std::shared_ptr<QueuedLogBuffer> logger, types::DeviceType deviceType,
                                  int64_t portNumber, int monitorIndex, int64_t runCount,
                                  SetDeviceStatusFn setDeviceStatus, EngineBackends backends,
                                  ConnectionListener onConnection) {
  EngineConfig config{std::move(deviceType), portNumber, monitorIndex, runCount, std::move(setDeviceStatus)};
  std::shared_ptr<Engine> engine(
      new Engine(std::move(logger), std::move(config), std::move(backends), std::move(onConnection)));
  if (auto valid = engine->config_.ValidateConfig(); !valid) {
    engine->logger_->Error("Invalid engine configuration", valid.error());
    engine->engineLogger_.Error("Invalid engine configuration", {Err(valid.error())});
  }
  engine->engineLogger_.Info("Creating new engine instance", {{"runCount", runCount}});
  return engine;
}

void Engine::SetStatus(std::string_view status) const {
  if (config_.SetDeviceStatus) config_.SetDeviceStatus(DeviceStatus(status));
}

bool Engine::ReportConnection(bool held) const {
  return !on_connection_ || on_connection_(held);
}

void Engine::WriteUser(std::string_view level, std::string_view message) const {
  (void)logger_->WriteWithLevel(level, message);
}

void Engine::LogSystemInformation() const {
  MemoryStats mem = ReadMemoryStats();
  engineLogger_.Info("System information", {{"os", OsName()},
                                            {"arch", ArchName()},
                                            {"cpus", std::thread::hardware_concurrency()},
                                            {"alloc_mb", mem.alloc_mb},
                                            {"sys_mb", mem.sys_mb}});
  std::string_view revision = internal::utils::BuildRevision();
  if (revision.empty()) return;
  engineLogger_.Info("Build info", {{"vcs.revision", revision}});
  if (std::string_view time = internal::utils::BuildTime(); !time.empty()) {
    engineLogger_.Info("Build info", {{"vcs.time", time}});
  }
  engineLogger_.Info("Build info", {{"vcs.modified", internal::utils::BuildModified() ? "true" : "false"}});
}

base::Result<std::shared_ptr<types::Device>> Engine::ConnectEmulator(const base::Context& run_ctx) {
  const int64_t port = config_.PortNumber;
  SetStatus(kStatusConnecting);
  WriteUser(types::kLogInfo, fmt::format("🔌 Connecting to emulator on port {}", port));
  engineLogger_.Info("Connecting to emulator", {{"port", port}});

  base::Result<ConnectEmulatorFn> manager =
      backends_.get_adb_manager ? backends_.get_adb_manager() : base::Result<ConnectEmulatorFn>(ConnectEmulatorFn{});
  if (!manager) {
    engineLogger_.Error("Failed to initialize ADB manager", {Err(manager.error())});
    return base::Fail(base::Error::Wrap("failed to initialize ADB: ", std::move(manager.error())));
  }
  if (!*manager) {
    engineLogger_.Error("ADB manager initialization returned nil");
    return base::Fail("failed to initialize ADB");
  }

  base::Result<std::string> adb_path =
      backends_.get_adb_path ? backends_.get_adb_path() : base::Result<std::string>(base::Fail("no ADB path lookup"));
  if (adb_path) {
    engineLogger_.Debug("Using ADB at path", {{"adbPath", *adb_path}});
  } else {
    engineLogger_.Warn("Could not determine ADB path", {Err(adb_path.error())});
  }

  // A port the device cannot have is a failed connection, never a port cut
  // to 16 bits that reaches some other emulator.
  base::Result<std::shared_ptr<types::Device>> device = base::Fail(base::Errorf("port {} out of range", port));
  if (port >= 1 && port <= 65535) {
    // Asked before the attempt: a connection under way counts as held, so
    // no other run is let onto this port meanwhile — and a run whose stop
    // timed out before it got here cannot take a port a newer run holds.
    if (!ReportConnection(true)) {
      // A stopped run is refused too; its own cancellation says why.
      base::OptionalError ended = run_ctx.Err();
      device = base::Fail(ended ? *ended : base::Errorf("port {} is already in use by another device", port));
    } else {
      device = (*manager)(run_ctx, static_cast<uint16_t>(port));
      if (!device) (void)ReportConnection(false);
    }
  }
  if (device) return device;

  SetStatus(kStatusError);
  logger_->Error("❌ Failed to initialize ADB client", device.error());
  engineLogger_.Error("Failed to connect to emulator device", {{"port", port}, Err(device.error())});
  (void)run_ctx.WaitFor(backends_.connect_failure_pause);
  return base::Fail(base::Error::Wrap("failed to connect device: ", std::move(device.error())));
}

base::Status Engine::ExecuteMacro(const base::Context& ctx, const std::string& macroJSON) {
  const base::Clock::time_point started = base::Clock::now();
  LogSystemInformation();

  // 2-3: decode.
  WriteUser(types::kLogInfo, "🚀 Starting macro execution");
  WriteUser(types::kLogDebug, "📝 Parsing macro JSON configuration");
  engineLogger_.Info("Starting macro execution", {{"deviceType", config_.DeviceType},
                                                  {"port", config_.PortNumber},
                                                  {"monitor", config_.MonitorIndex},
                                                  {"jsonSize", macroJSON.size()}});
  base::Result<MacroDTO> decoded = DecodeMacro(macroJSON);
  if (!decoded) {
    logger_->Error("❌ Failed to parse macro JSON", decoded.error());
    engineLogger_.Error("JSON parsing failed", {{"jsonLength", macroJSON.size()}, Err(decoded.error())});
    return base::Fail(base::Error::Wrap("failed to parse macro: ", std::move(decoded.error())));
  }
  const MacroDTO& macro = *decoded;
  engineLogger_.Info("Macro parsed successfully", {{"macroName", macro.Name},
                                                   {"deviceType", macro.DeviceType},
                                                   {"commandCount", macro.Commands.size()},
                                                   {"assetCount", macro.Assets.size()}});

  // 4: the asset downloader, closed last on every way out.
  WriteUser(types::kLogDebug, "📦 Initializing asset downloader");
  base::Result<std::shared_ptr<RunAssets>> created =
      backends_.new_asset_downloader ? backends_.new_asset_downloader(logger_)
                                     : base::Result<std::shared_ptr<RunAssets>>(base::Fail("no asset downloader"));
  if (!created) {
    logger_->Error("❌ Failed to initialize asset downloader", created.error());
    engineLogger_.Error("Failed to initialize asset downloader", {Err(created.error())});
    return base::Fail(base::Error::Wrap("failed to initialize asset downloader: ", std::move(created.error())));
  }
  std::shared_ptr<RunAssets> assets = std::move(*created);
  ScopeExit close_assets([&] { RunExitStep(engineLogger_, "close asset downloader", [&] { (void)assets->Close(); }); });

  // 5: downloads.
  SetStatus(kStatusDownloadingAssets);
  WriteUser(types::kLogInfo, fmt::format("📥 Downloading {} assets", macro.Assets.size()));
  engineLogger_.Info("Starting asset download", {{"assetCount", macro.Assets.size()}});
  if (auto downloaded = assets->DownloadAssets(macro.Assets); !downloaded) {
    logger_->Error("❌ Failed to download assets", downloaded.error());
    engineLogger_.Error("Asset download failed", {{"assetCount", macro.Assets.size()}, Err(downloaded.error())});
    return base::Fail(base::Error::Wrap("failed to download assets: ", std::move(downloaded.error())));
  }

  // 6: the document must be meant for this kind of device.
  WriteUser(types::kLogDebug, fmt::format("🔍 Validating device type: expected {}", config_.DeviceType));
  if (macro.DeviceType != config_.DeviceType) {
    WriteUser(types::kLogError,
              fmt::format("❌ Device type mismatch: expected {}, got {}", config_.DeviceType, macro.DeviceType));
    engineLogger_.Error("Device type mismatch", {{"expected", config_.DeviceType}, {"actual", macro.DeviceType}});
    return base::Fail(base::Errorf("device type mismatch: expected {}, got {}", config_.DeviceType, macro.DeviceType));
  }

  // 7: the run's own context, cancelled after the device is let go.
  base::Context run_ctx = ctx.WithCancel();
  ScopeExit cancel_run([&] { run_ctx.Cancel(); });

  // 8: the device, disconnected or released first on every way out.
  std::shared_ptr<types::Device> device;
  ScopeExit let_go_device;
  if (IsMobile(config_.DeviceType)) {
    base::Result<std::shared_ptr<types::Device>> connected = ConnectEmulator(run_ctx);
    if (!connected) return base::Fail(std::move(connected.error()));
    device = std::move(*connected);
    let_go_device.Set([this, device] {
      RunExitStep(engineLogger_, "disconnect emulator", [&] {
        engineLogger_.Debug("Disconnecting emulator device", {{"port", config_.PortNumber}});
        (void)device->Disconnect(base::Context::Background().WithTimeout(backends_.disconnect_timeout));
      });
      RunExitStep(engineLogger_, "report disconnection", [&] { (void)ReportConnection(false); });
    });
    engineLogger_.Info("Successfully connected to emulator", {{"port", config_.PortNumber}});
    WriteUser(types::kLogInfo, "✅ Successfully connected to emulator");
  } else {
    engineLogger_.Info("Acquiring desktop device", {{"monitorIndex", config_.MonitorIndex}});
    base::Result<DesktopReservation> reserved = backends_.reserve_desktop
                                                    ? backends_.reserve_desktop(run_ctx, config_.MonitorIndex)
                                                    : base::Result<DesktopReservation>(base::Fail("no desktop device"));
    if (!reserved) {
      engineLogger_.Error("Failed to acquire desktop device",
                          {{"monitorIndex", config_.MonitorIndex}, Err(reserved.error())});
      return base::Fail(base::Error::Wrap("failed to acquire desktop device: ", std::move(reserved.error())));
    }
    device = reserved->device;
    let_go_device.Set([this, release = std::move(reserved->release)] {
      RunExitStep(engineLogger_, "release desktop device", [&] {
        engineLogger_.Debug("Releasing desktop device");
        if (release) release();
      });
    });
    engineLogger_.Info("Desktop device acquired successfully", {{"monitorIndex", config_.MonitorIndex}});
  }

  // 9-10: commands and subroutines.
  const registry::Registry& reg = backends_.registry ? *backends_.registry : registry::GetInstance();
  WriteUser(types::kLogDebug, fmt::format("🔄 Converting {} commands", macro.Commands.size()));
  base::Result<types::CommandList> commands = ConvertCommands(macro.Commands, engineLogger_, reg);
  if (!commands) {
    SetStatus(kStatusError);
    logger_->Error("❌ Failed to convert commands", commands.error());
    engineLogger_.Error("Command conversion failed", {{"commandCount", macro.Commands.size()}, Err(commands.error())});
    return base::Fail(base::Error::Wrap("failed to convert commands: ", std::move(commands.error())));
  }
  engineLogger_.Info("Commands converted successfully", {{"convertedCommands", commands->size()}});

  types::SubroutineMap subroutines;
  for (const auto& [key, list] : macro.Subroutines) {
    base::Result<types::CommandList> converted = ConvertCommands(list, engineLogger_, reg);
    if (!converted) {
      SetStatus(kStatusError);
      logger_->Error("❌ Failed to convert subroutine commands", converted.error());
      engineLogger_.Error("Subroutine command conversion failed", {{"subroutineID", key}, Err(converted.error())});
      return base::Fail(base::Error::Wrap("failed to convert subroutine commands: ", std::move(converted.error())));
    }
    engineLogger_.Info("Subroutine commands converted successfully",
                       {{"subroutineName", key}, {"commandCount", converted->size()}});
    subroutines.emplace(key, std::move(*converted));
  }

  // 11-12: the interpreter.
  processor_ = engine::Processor::NewProcessor(device, logger_, assets, engineLogger_.With("component", "processor"));
  if (IsMobile(config_.DeviceType)) {
    engineLogger_.Debug("Processor initialized with emulator device", {{"port", config_.PortNumber}});
  } else {
    engineLogger_.Debug("Processor initialized with desktop device", {{"monitorIndex", config_.MonitorIndex}});
  }
  SetStatus(kStatusRunning);
  processor_->AddSubroutines(subroutines);
  engineLogger_.Info("Subroutines added to processor", {{"subroutineCount", subroutines.size()}});
  processor_->SetSharedStack({});

  // 13: the runs.
  const int64_t total = config_.RunCount < 2 ? 1 : config_.RunCount;
  engineLogger_.Info("Starting macro execution loop", {{"totalRuns", total}});
  for (int64_t n = 1; n <= total; ++n) {
    const base::Clock::time_point run_started = base::Clock::now();
    engineLogger_.Info("Starting macro execution run", {{"runNumber", n}, {"totalRuns", total}});
    WriteUser(types::kLogInfo, fmt::format("🚀 Starting macro execution {} of {}", n, total));
    WriteUser(types::kLogInfo, fmt::format("📋 Executing {} commands", commands->size()));
    processor_->ClearStorage();
    base::Status executed = processor_->Execute(run_ctx, *commands);
    const std::string elapsed = base::FormatDuration(base::Clock::now() - run_started);
    if (!executed) {
      logger_->Error(fmt::format("❌ Macro execution {} failed", n), executed.error());
      engineLogger_.Error("Macro execution failed",
                          {{"runNumber", n}, {"executionTime", elapsed}, Err(executed.error())});
      return base::Fail(base::Wrapf(std::move(executed.error()), "macro execution failed on run {}: ", n));
    }
    WriteUser(types::kLogInfo, fmt::format("✅ Macro execution {} of {} completed successfully", n, total));
    engineLogger_.Info("Macro execution run completed successfully",
                       {{"runNumber", n}, {"totalRuns", total}, {"executionTime", elapsed}});
    if (n < total) engineLogger_.Debug("Preparing for next run", {{"nextRun", n + 1}, {"totalRuns", total}});
  }

  // 14.
  const base::Clock::duration total_time = base::Clock::now() - started;
  WriteUser(types::kLogInfo, fmt::format("🎉 All {} macro executions completed successfully", total));
  engineLogger_.Info("All macro executions completed successfully",
                     {{"completedRuns", total},
                      {"totalTime", base::FormatDuration(total_time)},
                      {"avgRunTime", std::chrono::duration<double>(total_time).count() / static_cast<double>(total)}});
  MemoryStats mem = ReadMemoryStats();
  engineLogger_.Info("Memory stats after execution", {{"alloc_mb", mem.alloc_mb}, {"sys_mb", mem.sys_mb}});
  return base::Ok();
}

}  // namespace macro
