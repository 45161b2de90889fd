// The Android back-end of the engine's Device: an emulator on this machine
// reached through the ADB server, every operation one command on the
// device over its own server connection. Operations follow the run's
// context: an ended context fails them at once with its error, and its end
// during a command closes that command's connection.
//
// An emulator can stop answering (a paused virtual machine) while its link
// stays open, so every operation also has a time limit of its own: past it
// the operation fails with "<operation> timed out after <limit>" and its
// server connection is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/adb/client.h"
#include "internal/utils/logger.h"
#include "pkg/types/device.h"

namespace platform::adb {

// How long Disconnect waits for the ADB server; it never watches the run's context.
inline constexpr std::chrono::seconds kDisconnectTimeout{5};
// How long any other operation may take. Generous: one "input text" piece
// types a few thousand characters; a swipe gets its own duration on top.
inline constexpr std::chrono::seconds kOperationTimeout{60};

// The error of an operation that ran past its limit.
base::Error OperationTimedOut(std::string_view operation, base::Clock::duration limit);

// "127.0.0.1:<port>", the serial of an emulator's network device.
std::string EmulatorSerial(uint16_t port);

class ADBDevice : public types::Device {
 public:
  ADBDevice(DeviceHandle device, uint16_t port, internal::utils::Logger logger,
            base::Clock::duration disconnect_timeout = kDisconnectTimeout,
            base::Clock::duration operation_timeout = kOperationTimeout)
      : device_(std::move(device)),
        port_(port),
        logger_(std::move(logger)),
        disconnect_timeout_(disconnect_timeout),
        operation_timeout_(operation_timeout) {}

  base::Status ActivateApp(const base::Context& ctx, const std::string& app) override;
  base::Result<types::Bytes> CaptureScreen(const base::Context& ctx) override;
  base::Status Disconnect(const base::Context& ctx) override;
  base::Result<std::string> GetAppState(const base::Context& ctx, const std::string& app) override;
  types::DeviceType GetType() const override;
  base::Status InputText(const base::Context& ctx, const std::string& text) override;
  bool IsConnected() override;
  base::Status PressKey(const base::Context& ctx, int64_t key_code) override;
  base::Status Swipe(const base::Context& ctx, int64_t start_x, int64_t start_y, int64_t end_x, int64_t end_y,
                     int64_t duration_ms) override;
  base::Status Tap(const base::Context& ctx, int64_t x, int64_t y) override;
  base::Status TerminateApp(const base::Context& ctx, const std::string& app) override;

  uint16_t Port() const { return port_; }
  const std::string& Serial() const { return device_.Serial(); }

 private:
  // Runs one device command within the operation's limit (plus `extra`).
  base::Result<std::string> Run(const base::Context& ctx, std::string_view operation, std::string_view command,
                                const std::vector<std::string>& args, base::Clock::duration extra = {}) const;

  DeviceHandle device_;
  uint16_t port_;
  internal::utils::Logger logger_;
  base::Clock::duration disconnect_timeout_;
  base::Clock::duration operation_timeout_;
};

}  // namespace platform::adb
