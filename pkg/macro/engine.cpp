#include "pkg/macro/engine.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/utsname.h>

#include <exception>
#include <thread>
#include <utility>

#include "base/format.h"
#include "internal/engine/processor.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/desktop/desktop_device.h"
#include "internal/utils/build_info.h"
#include "internal/utils/engine_logger.h"
#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/convert.h"
#include "tools/tools.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINDLE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRINDLE_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef BRINDLE_SANITIZED_ALLOCATOR
#define BRINDLE_SANITIZED_ALLOCATOR 0
#endif
#if BRINDLE_SANITIZED_ALLOCATOR
// The sanitizer runtimes' allocator statistics (g++ ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_heap_size();
#endif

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
  struct utsname u{};
  if (::uname(&u) == 0) return u.machine;
  return "unknown";
#endif
}

struct MemoryStats {
  uint64_t alloc_mb = 0;  // in use by the program
  uint64_t sys_mb = 0;    // obtained from the system by the allocator
};

MemoryStats ReadMemoryStats() {
  constexpr uint64_t kMiB = 1024 * 1024;
#if BRINDLE_SANITIZED_ALLOCATOR
  // The sanitizers replace the allocator: glibc's arenas are never set up,
  // and walking them (mallinfo2) can fault. Their own allocator answers.
  return MemoryStats{__sanitizer_get_current_allocated_bytes() / kMiB, __sanitizer_get_heap_size() / kMiB};
#else
  struct mallinfo2 info = ::mallinfo2();
  return MemoryStats{(info.uordblks + info.hblkhd) / kMiB, (info.arena + info.hblkhd) / kMiB};
#endif
}

bool IsMobile(const types::DeviceType& type) { return type == types::kDeviceMobile; }

}  // namespace

void UseProcessEmulatorBackend(EngineBackends& backends) {
  // The carried program, looked up here and handed down to the ADB
  // manager's one-time set-up.
  std::function<base::Result<std::string>()> adb_program = [] { return tools::GetADBPath(); };
  (void)platform::adb::SetADBProgram(adb_program);
  backends.get_adb_manager = []() -> base::Result<ConnectEmulatorFn> {
    base::Result<platform::adb::ADBManager*> manager = platform::adb::GetADBManager();
    if (!manager) return base::Fail(std::move(manager.error()));
    if (*manager == nullptr) return ConnectEmulatorFn{};
    return ConnectEmulatorFn(
        [adb = *manager](const base::Context& ctx, uint16_t port) -> base::Result<std::shared_ptr<types::Device>> {
          auto device = adb->ConnectDevice(ctx, port);
          if (!device) return base::Fail(std::move(device.error()));
          return std::shared_ptr<types::Device>(std::move(*device));
        });
  };
  backends.get_adb_path = adb_program;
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

// ---- the device a run drives ----

// A device held by one run: when the lease ends the emulator is
// disconnected or the desktop released, whatever ended the run.
class DeviceLease {
 public:
  DeviceLease(std::shared_ptr<types::Device> device, std::function<void()> let_go)
      : device_(std::move(device)), let_go_(std::move(let_go)) {}
  DeviceLease(DeviceLease&& other) noexcept
      : device_(std::move(other.device_)), let_go_(std::exchange(other.let_go_, nullptr)) {}
  DeviceLease& operator=(DeviceLease&&) = delete;
  DeviceLease(const DeviceLease&) = delete;
  DeviceLease& operator=(const DeviceLease&) = delete;
  // `let_go` logs its own faults and never throws.
  ~DeviceLease() {
    if (let_go_) let_go_();
  }

  const std::shared_ptr<types::Device>& Device() const { return device_; }

 private:
  std::shared_ptr<types::Device> device_;
  std::function<void()> let_go_;
};

// Where a run gets its device from, chosen once by the run's device kind.
class DeviceSource {
 public:
  virtual ~DeviceSource() = default;
  // The device for the run, or the error ExecuteMacro returns.
  virtual base::Result<DeviceLease> Acquire(const base::Context& run_ctx) = 0;
  virtual void LogProcessorReady() const = 0;
};

// The emulator on the run's port, through the process's ADB manager.
class EmulatorSource final : public DeviceSource {
 public:
  explicit EmulatorSource(Engine& engine) : e_(engine) {}

  base::Result<DeviceLease> Acquire(const base::Context& run_ctx) override {
    base::Result<std::shared_ptr<types::Device>> connected = Connect(run_ctx);
    if (!connected) return base::Fail(std::move(connected.error()));
    DeviceLease lease(*connected, [&e = e_, device = *connected] {
      RunExitStep(e.engineLogger_, "disconnect emulator", [&] {
        e.engineLogger_.Debug("Disconnecting emulator device", {{"port", e.config_.PortNumber}});
        (void)device->Disconnect(base::Context::Background().WithTimeout(e.backends_.disconnect_timeout));
      });
      RunExitStep(e.engineLogger_, "report disconnection", [&] { e.ReleasePort(); });
    });
    e_.engineLogger_.Info("Successfully connected to emulator", {{"port", e_.config_.PortNumber}});
    e_.WriteUser(types::kLogInfo, "✅ Successfully connected to emulator");
    return lease;
  }

  void LogProcessorReady() const override {
    e_.engineLogger_.Debug("Processor initialized with emulator device", {{"port", e_.config_.PortNumber}});
  }

 private:
  base::Result<std::shared_ptr<types::Device>> Connect(const base::Context& run_ctx) {
    const int64_t port = e_.config_.PortNumber;
    e_.SetStatus(kStatusConnecting);
    e_.WriteUser(types::kLogInfo, fmt::format("🔌 Connecting to emulator on port {}", port));
    e_.engineLogger_.Info("Connecting to emulator", {{"port", port}});

    const EngineBackends& b = e_.backends_;
    base::Result<ConnectEmulatorFn> manager =
        b.get_adb_manager ? b.get_adb_manager() : base::Result<ConnectEmulatorFn>(ConnectEmulatorFn{});
    if (!manager) {
      e_.engineLogger_.Error("Failed to initialize ADB manager", {Err(manager.error())});
      return base::Fail(base::Error::Wrap("failed to initialize ADB: ", std::move(manager.error())));
    }
    if (!*manager) {
      e_.engineLogger_.Error("ADB manager initialization returned nil");
      return base::Fail("failed to initialize ADB");
    }

    base::Result<std::string> adb_path =
        b.get_adb_path ? b.get_adb_path() : base::Result<std::string>(base::Fail("no ADB path lookup"));
    if (adb_path) {
      e_.engineLogger_.Debug("Using ADB at path", {{"adbPath", *adb_path}});
    } else {
      e_.engineLogger_.Warn("Could not determine ADB path", {Err(adb_path.error())});
    }

    // A port the device cannot have is a failed connection, never a port cut
    // to 16 bits that reaches some other emulator.
    base::Result<std::shared_ptr<types::Device>> device = base::Fail(base::Errorf("port {} out of range", port));
    if (port >= 1 && port <= 65535) {
      // Asked before the attempt: a connection under way counts as held, so
      // no other run is let onto this port meanwhile — and a run whose stop
      // timed out before it got here cannot take a port a newer run holds.
      if (!e_.HoldPort()) {
        // A stopped run is refused too; its own cancellation says why.
        base::OptionalError ended = run_ctx.Err();
        device = base::Fail(ended ? *ended : base::Errorf("port {} is already in use by another device", port));
      } else {
        device = (*manager)(run_ctx, static_cast<uint16_t>(port));
        if (!device) e_.ReleasePort();
      }
    }
    if (device) return device;

    e_.SetStatus(kStatusError);
    e_.logger_->Error("❌ Failed to initialize ADB client", device.error());
    e_.engineLogger_.Error("Failed to connect to emulator device", {{"port", port}, Err(device.error())});
    (void)run_ctx.WaitFor(b.connect_failure_pause);
    return base::Fail(base::Error::Wrap("failed to connect device: ", std::move(device.error())));
  }

  Engine& e_;
};

// The process's desktop device, reserved for the run on its display.
class DesktopSource final : public DeviceSource {
 public:
  explicit DesktopSource(Engine& engine) : e_(engine) {}

  base::Result<DeviceLease> Acquire(const base::Context& run_ctx) override {
    const int monitor = e_.config_.MonitorIndex;
    e_.engineLogger_.Info("Acquiring desktop device", {{"monitorIndex", monitor}});
    const EngineBackends& b = e_.backends_;
    base::Result<DesktopReservation> reserved = b.reserve_desktop
                                                    ? b.reserve_desktop(run_ctx, monitor)
                                                    : base::Result<DesktopReservation>(base::Fail("no desktop device"));
    if (!reserved) {
      e_.engineLogger_.Error("Failed to acquire desktop device", {{"monitorIndex", monitor}, Err(reserved.error())});
      return base::Fail(base::Error::Wrap("failed to acquire desktop device: ", std::move(reserved.error())));
    }
    DeviceLease lease(reserved->device, [&e = e_, release = std::move(reserved->release)] {
      RunExitStep(e.engineLogger_, "release desktop device", [&] {
        e.engineLogger_.Debug("Releasing desktop device");
        if (release) release();
      });
    });
    e_.engineLogger_.Info("Desktop device acquired successfully", {{"monitorIndex", monitor}});
    return lease;
  }

  void LogProcessorReady() const override {
    e_.engineLogger_.Debug("Processor initialized with desktop device", {{"monitorIndex", e_.config_.MonitorIndex}});
  }

 private:
  Engine& e_;
};

// ---- the engine ----

struct Engine::Program {
  types::CommandList commands;
  types::SubroutineMap subroutines;
};

Engine::Engine(std::shared_ptr<QueuedLogBuffer> logger, EngineConfig config, EngineBackends backends,
               std::weak_ptr<RunHost> host)
    : logger_(std::move(logger)), config_(std::move(config)), backends_(std::move(backends)), host_(std::move(host)) {
  Logger base_logger = backends_.logger ? *backends_.logger : internal::utils::GetLogger();
  engineLogger_ = base_logger.With({{"module", "brackwell"}, {"deviceType", config_.DeviceType}});
  engineLogger_ = IsMobile(config_.DeviceType) ? engineLogger_.With("port", config_.PortNumber)
                                               : engineLogger_.With("monitorIndex", config_.MonitorIndex);
  if (IsMobile(config_.DeviceType)) {
    source_ = std::make_unique<EmulatorSource>(*this);
  } else {
    source_ = std::make_unique<DesktopSource>(*this);
  }
}

Engine::~Engine() = default;

std::shared_ptr<Engine> NewEngine(std::shared_ptr<QueuedLogBuffer> logger, types::DeviceType deviceType,
                                  int64_t portNumber, int monitorIndex, int64_t runCount,
                                  SetDeviceStatusFn setDeviceStatus, EngineBackends backends,
                                  std::weak_ptr<RunHost> host) {
  EngineConfig config{std::move(deviceType), portNumber, monitorIndex, runCount, std::move(setDeviceStatus)};
  std::shared_ptr<Engine> engine(
      new Engine(std::move(logger), std::move(config), std::move(backends), std::move(host)));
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

bool Engine::HoldPort() const {
  std::shared_ptr<RunHost> host = host_.lock();
  return !host || host->HoldPort();
}

void Engine::ReleasePort() const {
  if (std::shared_ptr<RunHost> host = host_.lock()) host->ReleasePort();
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

base::Result<MacroDTO> Engine::Decode(const std::string& macroJSON) const {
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
  engineLogger_.Info("Macro parsed successfully", {{"macroName", decoded->Name},
                                                   {"deviceType", decoded->DeviceType},
                                                   {"commandCount", decoded->Commands.size()},
                                                   {"assetCount", decoded->Assets.size()}});
  return decoded;
}

base::Result<std::shared_ptr<RunAssets>> Engine::OpenAssets() const {
  WriteUser(types::kLogDebug, "📦 Initializing asset downloader");
  base::Result<std::shared_ptr<RunAssets>> created =
      backends_.new_asset_downloader ? backends_.new_asset_downloader(logger_)
                                     : base::Result<std::shared_ptr<RunAssets>>(base::Fail("no asset downloader"));
  if (!created) {
    logger_->Error("❌ Failed to initialize asset downloader", created.error());
    engineLogger_.Error("Failed to initialize asset downloader", {Err(created.error())});
    return base::Fail(base::Error::Wrap("failed to initialize asset downloader: ", std::move(created.error())));
  }
  return created;
}

base::Status Engine::DownloadAssets(RunAssets& assets, const MacroDTO& macro) const {
  SetStatus(kStatusDownloadingAssets);
  WriteUser(types::kLogInfo, fmt::format("📥 Downloading {} assets", macro.Assets.size()));
  engineLogger_.Info("Starting asset download", {{"assetCount", macro.Assets.size()}});
  if (auto downloaded = assets.DownloadAssets(macro.Assets); !downloaded) {
    logger_->Error("❌ Failed to download assets", downloaded.error());
    engineLogger_.Error("Asset download failed", {{"assetCount", macro.Assets.size()}, Err(downloaded.error())});
    return base::Fail(base::Error::Wrap("failed to download assets: ", std::move(downloaded.error())));
  }
  return base::Ok();
}

base::Status Engine::CheckDeviceKind(const MacroDTO& macro) const {
  WriteUser(types::kLogDebug, fmt::format("🔍 Validating device type: expected {}", config_.DeviceType));
  if (macro.DeviceType == config_.DeviceType) return base::Ok();
  WriteUser(types::kLogError,
            fmt::format("❌ Device type mismatch: expected {}, got {}", config_.DeviceType, macro.DeviceType));
  engineLogger_.Error("Device type mismatch", {{"expected", config_.DeviceType}, {"actual", macro.DeviceType}});
  return base::Fail(base::Errorf("device type mismatch: expected {}, got {}", config_.DeviceType, macro.DeviceType));
}

base::Result<DeviceLease> Engine::AcquireDevice(const base::Context& run_ctx) { return source_->Acquire(run_ctx); }

base::Result<Engine::Program> Engine::Convert(const MacroDTO& macro) const {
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

  Program program{std::move(*commands), {}};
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
    program.subroutines.emplace(key, std::move(*converted));
  }
  return program;
}

void Engine::BuildProcessor(const std::shared_ptr<types::Device>& device, const std::shared_ptr<RunAssets>& assets,
                            const Program& program) {
  processor_ = engine::Processor::NewProcessor(device, logger_, assets, engineLogger_.With("component", "processor"));
  source_->LogProcessorReady();
  SetStatus(kStatusRunning);
  processor_->AddSubroutines(program.subroutines);
  engineLogger_.Info("Subroutines added to processor", {{"subroutineCount", program.subroutines.size()}});
  processor_->SetSharedStack({});
}

base::Status Engine::RunLoop(const base::Context& run_ctx, const Program& program,
                             base::Clock::time_point started) const {
  const types::CommandList& commands = program.commands;
  const int64_t total = config_.RunCount < 2 ? 1 : config_.RunCount;
  engineLogger_.Info("Starting macro execution loop", {{"totalRuns", total}});
  for (int64_t n = 1; n <= total; ++n) {
    const base::Clock::time_point run_started = base::Clock::now();
    engineLogger_.Info("Starting macro execution run", {{"runNumber", n}, {"totalRuns", total}});
    WriteUser(types::kLogInfo, fmt::format("🚀 Starting macro execution {} of {}", n, total));
    WriteUser(types::kLogInfo, fmt::format("📋 Executing {} commands", commands.size()));
    processor_->ClearStorage();
    base::Status executed = processor_->Execute(run_ctx, commands);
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

base::Status Engine::ExecuteMacro(const base::Context& ctx, const std::string& macroJSON) {
  const base::Clock::time_point started = base::Clock::now();
  LogSystemInformation();

  base::Result<MacroDTO> macro = Decode(macroJSON);
  if (!macro) return base::Fail(std::move(macro.error()));

  // Let go of in the reverse order of taking: the device first, then the
  // run's context, then the asset downloader.
  base::Result<std::shared_ptr<RunAssets>> assets = OpenAssets();
  if (!assets) return base::Fail(std::move(assets.error()));
  ScopeExit close_assets(
      [&] { RunExitStep(engineLogger_, "close asset downloader", [&] { (void)(*assets)->Close(); }); });
  if (base::Status s = DownloadAssets(**assets, *macro); !s) return s;
  if (base::Status s = CheckDeviceKind(*macro); !s) return s;

  base::Context run_ctx = ctx.WithCancel();
  ScopeExit cancel_run([&] { run_ctx.Cancel(); });
  base::Result<DeviceLease> device = AcquireDevice(run_ctx);
  if (!device) return base::Fail(std::move(device.error()));

  base::Result<Program> program = Convert(*macro);
  if (!program) return base::Fail(std::move(program.error()));
  BuildProcessor(device->Device(), *assets, *program);
  return RunLoop(run_ctx, *program, started);
}

}  // namespace macro
