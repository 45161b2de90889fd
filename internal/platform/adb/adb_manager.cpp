#include "internal/platform/adb/adb_manager.h"

#include <exception>

#include "internal/platform/adb/server_port.h"
#include "internal/utils/engine_logger.h"

namespace platform::adb {

namespace {

using internal::utils::Err;

internal::utils::Logger ModuleLogger() { return internal::utils::GetLogger().With("module", "adb"); }

base::Result<std::unique_ptr<ADBManager>> SetUp(const ADBManagerSetup& setup) {
  auto logger = ModuleLogger();
  logger.Info("Initializing ADB manager");
  auto path = setup.adb_path();
  if (!path) {
    logger.Error("Failed to get ADB path", {Err(path.error())});
    return base::Fail(path.error());
  }
  if (path->empty()) {
    base::Error err("GetADBPath() returned an empty path");
    logger.Error("ADB path is empty", {Err(err)});
    return base::Fail(err);
  }
  logger.Debug("Using ADB executable", {{"adbPath", *path}});
  auto client = Client::New(*path, setup.server_port);
  if (!client) {
    logger.Error("Failed to create ADB client", {Err(client.error())});
    return base::Fail(client.error());
  }
  logger.Debug("Starting ADB server");
  if (auto s = client->StartServer(setup.ctx); !s) {
    logger.Error("Failed to start ADB server", {Err(s.error())});
    return base::Fail(s.error());
  }
  auto manager = std::make_unique<ADBManager>(std::move(*client), logger, setup.operation_timeout);
  logger.Info("ADB manager initialized successfully");
  return manager;
}

}  // namespace

base::Result<std::unique_ptr<ADBDevice>> ADBManager::ConnectDevice(const base::Context& ctx, uint16_t port) const {
  std::string serial = EmulatorSerial(port);
  auto logger = logger_.With({{"port", port}, {"device", serial}});
  logger.Info("Connecting to device");

  std::optional<Client> client;
  {
    std::shared_lock<std::shared_mutex> lock(mu_);
    client = client_;
  }
  if (!client) {
    base::Error err("ADB client not initialized");
    logger.Error("ADB client not initialized", {Err(err)});
    return base::Fail(err);
  }

  // Each step within the limit: a server that stops answering must not
  // hold the run.
  auto bounded = [&](std::string_view step, auto&& call) {
    base::Context limited = ctx.WithTimeout(operation_timeout_);
    auto result = call(limited);
    const bool timed_out = !result && !ctx.Done() && limited.Done();
    limited.Cancel();
    if (timed_out) result = base::Fail(OperationTimedOut(step, operation_timeout_));
    return result;
  };

  logger.Debug("Establishing ADB connection");
  if (auto s = bounded("Connect", [&](const base::Context& c) { return client->Connect(c, "127.0.0.1", port); }); !s) {
    logger.Error("Failed to connect to device", {Err(s.error())});
    return base::Fail(base::Error::Wrap("failed to connect: ", s.error()));
  }

  logger.Debug("Creating device handle");
  DeviceHandle device(*client, serial);

  logger.Debug("Verifying device state");
  auto state = bounded("GetState", [&](const base::Context& c) { return device.State(c); });
  if (!state) {
    logger.Error("Failed to get device state", {Err(state.error())});
    return base::Fail(base::Error::Wrap("failed to get device state: ", state.error()));
  }
  if (*state != DeviceState::kOnline) {
    logger.Error("Device not in online state", {{"state", static_cast<int64_t>(*state)}});
    return base::Fail(base::Errorf("device not ready, state: {}", StateName(*state)));
  }
  logger.Info("Device connected successfully");
  return std::make_unique<ADBDevice>(std::move(device), port, logger, kDisconnectTimeout, operation_timeout_);
}

base::Result<ADBManager*> ADBManagerOnce::Get() {
  std::optional<base::Error> failure;
  std::call_once(once_, [&]() noexcept {
    try {
      auto manager = SetUp(setup_);
      if (manager) {
        manager_ = std::move(*manager);
        return;
      }
      failure = manager.error();
    } catch (const std::exception& e) {
      failure = base::Errorf("set-up failed: {}", e.what());
    } catch (...) {
      failure = base::Error("set-up failed: unknown exception");
    }
  });
  if (failure) return base::Fail(base::Error::Wrap("failed to initialize ADB manager: ", *failure));
  return manager_.get();
}

namespace {

struct ProcessSetup {
  std::mutex mu;
  bool built = false;
  std::function<base::Result<std::string>()> program;
  std::function<void(ADBManagerSetup&)> adjust;
};

ProcessSetup& TheProcessSetup() {
  static auto* setup = new ProcessSetup();
  return *setup;
}

}  // namespace

ADBManagerSetup DefaultADBManagerSetup() {
  ADBManagerSetup setup;
  {
    ProcessSetup& process = TheProcessSetup();
    std::lock_guard<std::mutex> lock(process.mu);
    setup.adb_path = process.program;
  }
  if (!setup.adb_path) {
    setup.adb_path = []() -> base::Result<std::string> { return base::Fail("no ADB program was handed down"); };
  }
  setup.server_port = ServerPortFromEnvironment(ModuleLogger());
  return setup;
}

bool SetADBProgram(std::function<base::Result<std::string>()> adb_path) {
  ProcessSetup& process = TheProcessSetup();
  std::lock_guard<std::mutex> lock(process.mu);
  if (process.built) return false;
  process.program = std::move(adb_path);
  return true;
}

bool AdjustProcessADBManagerSetupForTesting(std::function<void(ADBManagerSetup&)> adjust) {
  ProcessSetup& process = TheProcessSetup();
  std::lock_guard<std::mutex> lock(process.mu);
  if (process.built) return false;
  process.adjust = std::move(adjust);
  return true;
}

base::Result<ADBManager*> GetADBManager() {
  static auto* once = [] {
    ADBManagerSetup setup = DefaultADBManagerSetup();
    ProcessSetup& process = TheProcessSetup();
    std::lock_guard<std::mutex> lock(process.mu);
    process.built = true;
    // Handed down meanwhile: the first one before the set-up counts.
    if (process.program) setup.adb_path = process.program;
    if (process.adjust) process.adjust(setup);
    return new ADBManagerOnce(std::move(setup));
  }();
  return once->Get();
}

}  // namespace platform::adb
