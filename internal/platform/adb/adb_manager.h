// The process's ADB manager: it starts the ADB server once from the carried
// ADB program and connects the emulators of mobile runs through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/adb/adb_device.h"
#include "internal/platform/adb/client.h"
#include "internal/utils/logger.h"

namespace platform::adb {

class ADBManager {
 public:
  // `client` may be absent: then every ConnectDevice fails. `logger` is the
  // engine's logger with "module" = "adb"; each device's adds its port and serial.
  // `operation_timeout` bounds each step of ConnectDevice and every
  // operation of the devices it connects.
  ADBManager(std::optional<Client> client, internal::utils::Logger logger,
             base::Clock::duration operation_timeout = kOperationTimeout)
      : client_(std::move(client)), logger_(std::move(logger)), operation_timeout_(operation_timeout) {}

  // Asks the server to connect to the emulator at 127.0.0.1:`port` and
  // checks that it is online.
  base::Result<std::unique_ptr<ADBDevice>> ConnectDevice(const base::Context& ctx, uint16_t port) const;

 private:
  std::optional<Client> client_;
  mutable std::shared_mutex mu_;  // guards client_
  internal::utils::Logger logger_;
  base::Clock::duration operation_timeout_;
};

// What the manager's set-up uses; tests point it at a private server.
struct ADBManagerSetup {
  // The ADB program; by default the one handed down with SetADBProgram.
  std::function<base::Result<std::string>()> adb_path;
  uint16_t server_port = kDefaultServerPort;
  base::Context ctx;  // bounds the server start
  base::Clock::duration operation_timeout = kOperationTimeout;
};

// The ADB program handed down with SetADBProgram and the server port that
// ANDROID_ADB_SERVER_PORT names (5037 when it names none), read when the
// set-up is built.
ADBManagerSetup DefaultADBManagerSetup();

// Hands the process's ADB program down from above (the engine's wiring
// passes the carried program): the process's manager starts the server with
// it. Takes effect only before the first GetADBManager call; false, and
// nothing changes, afterwards. Without it the set-up fails for want of a
// program.
bool SetADBProgram(std::function<base::Result<std::string>()> adb_path);

// The once-per-process set-up behind GetADBManager, on its own for tests.
class ADBManagerOnce {
 public:
  explicit ADBManagerOnce(ADBManagerSetup setup) : setup_(std::move(setup)) {}

  // The manager, once it is set up. The call that ran a failed set-up gets
  // "failed to initialize ADB manager: <cause>"; every other call then
  // gets no manager (null) and no error. The set-up is never repeated.
  base::Result<ADBManager*> Get();

 private:
  ADBManagerSetup setup_;
  std::once_flag once_;
  std::unique_ptr<ADBManager> manager_;
};

// The process-wide manager, as ADBManagerOnce::Get with the default set-up;
// never destroyed, since runs may outlive main.
base::Result<ADBManager*> GetADBManager();

// Test hook: `adjust` edits the set-up the process's manager is built with
// (a short operation limit). Takes effect only before the first
// GetADBManager call: false, and nothing changes, afterwards.
bool AdjustProcessADBManagerSetupForTesting(std::function<void(ADBManagerSetup&)> adjust);

}  // namespace platform::adb
