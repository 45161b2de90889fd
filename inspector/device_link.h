// The inspector's link to one Android emulator: every step is one run of the
// ADB program as a hidden child with a time limit. It connects to the
// emulator at a local port, takes PNG screenshots and disconnects; its
// shutdown kills the ADB children it still runs.
//
// The ADB server is shared with the workbench's device runs, so no command
// here restarts or stops it: the preparatory commands ask for its version
// and start it when it is not running, the command on an already listed
// emulator only asks for its state, and the shutdown's last command lists
// the devices.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "internal/utils/logger.h"

namespace inspector {

// One run of the ADB program.
struct AdbRun {
  int exit_code = -1;
  std::string output;        // raw or trimmed, as asked
  std::string error_output;  // trimmed
  base::OptionalError error; // the child did not run
};

struct DeviceLinkTimings {
  std::chrono::milliseconds pause{1000};
  std::chrono::milliseconds short_limit{10000};
  std::chrono::milliseconds connect_limit{30000};
  std::chrono::milliseconds capture_limit{30000};
  std::chrono::milliseconds final_limit{5000};
};

class EmulatorDeviceService {
 public:
  // Fails when `adb_path` is not an existing program file.
  static base::Result<std::unique_ptr<EmulatorDeviceService>> New(const std::string& adb_path,
                                                                  internal::utils::Logger logger,
                                                                  DeviceLinkTimings timings = {});

  base::Status Connect(uint16_t port);
  base::Status Disconnect();
  bool IsConnected() const;
  uint16_t GetConnectedPort() const;
  base::Result<std::string> CaptureImage();
  base::Status Close();
  void SetContext(const base::Context& ctx);

  // One run of the ADB program: the command line split at white space.
  AdbRun runAdbCommand(const std::string& command_line, std::chrono::milliseconds limit, bool raw);
  void killTrackedCommands();

  const std::string& AdbPath() const { return adb_path_; }
  const internal::utils::Logger& Logger() const { return logger_; }

 private:
  EmulatorDeviceService(std::string adb_path, internal::utils::Logger logger, DeviceLinkTimings timings);
  base::Status DisconnectLocked();
  base::Context CurrentContext() const;
  void Pause();

  const std::string adb_path_;
  uint16_t connected_port_ = 0;
  bool connected_ = false;
  internal::utils::Logger logger_;
  DeviceLinkTimings timings_;
  // The connection state; held for a whole connect, disconnect or screenshot.
  mutable std::shared_mutex mu_;
  // The parent of every run. Apart from `mu_`: the shutdown must end the
  // runs of a connect in progress before it can take `mu_`.
  mutable std::mutex ctx_mu_;
  base::Context ctx_;
  std::mutex cmd_mu_;
  std::map<std::string, base::Command*> running_commands_;
};

// The screenshot's line-ending repair: every CR LF becomes LF, unless the
// bytes already are a PNG (whose signature itself holds CR LF).
std::string RepairLineEndings(std::string bytes);

// "127.0.0.1:PORT": how the ADB server names the emulator at a local port.
std::string DeviceSerial(uint16_t port);

}  // namespace inspector
