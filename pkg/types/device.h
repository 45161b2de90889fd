// A device a macro drives: an Android emulator over ADB or the desktop on one
// display. Coordinates are screen pixels, durations milliseconds; each
// implementation maps them to its own device.
#pragma once

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "pkg/types/kinds.h"
#include "pkg/types/value.h"

namespace types {

class Device {
 public:
  virtual ~Device() = default;

  // `app` is a package name on Android, a program path on the desktop.
  virtual base::Status ActivateApp(const base::Context& ctx, const std::string& app) = 0;
  // The whole screen as PNG bytes.
  virtual base::Result<Bytes> CaptureScreen(const base::Context& ctx) = 0;
  virtual base::Status Disconnect(const base::Context& ctx) = 0;
  virtual base::Result<std::string> GetAppState(const base::Context& ctx, const std::string& app) = 0;
  virtual DeviceType GetType() const = 0;
  virtual base::Status InputText(const base::Context& ctx, const std::string& text) = 0;
  virtual bool IsConnected() = 0;
  virtual base::Status PressKey(const base::Context& ctx, int64_t key_code) = 0;
  virtual base::Status Swipe(const base::Context& ctx, int64_t start_x, int64_t start_y, int64_t end_x, int64_t end_y,
                             int64_t duration_ms) = 0;
  virtual base::Status Tap(const base::Context& ctx, int64_t x, int64_t y) = 0;
  virtual base::Status TerminateApp(const base::Context& ctx, const std::string& app) = 0;
};

}  // namespace types
