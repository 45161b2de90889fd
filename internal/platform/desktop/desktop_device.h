// The engine's Device for this desktop: taps, swipes, typing, key presses
// and capture on the display the run selected, and programs started,
// watched and ended through a Platform. One device per process, used by
// one macro run at a time: the run acquires it first and releases it at
// its end. Every acting operation holds the device's lock throughout, so
// operations never overlap; the input layer's selected display and pauses
// are process-wide and outside that lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/platform/desktop/platform.h"
#include "pkg/types/device.h"

namespace platform::desktop {

inline constexpr int kDefaultMouseSleepMs = 100;
inline constexpr int kDefaultKeySleepMs = 50;

// The fixed errors; every failure of that kind returns the same value.
const base::Error& ErrDeviceInUse();        // "desktop device is already in use by another macro"
const base::Error& ErrDeviceNotAcquired();  // "device must be acquired before use"

class DesktopDevice : public types::Device {
 public:
  // Sets the input layer's pauses to 100 ms and 50 ms.
  explicit DesktopDevice(std::unique_ptr<Platform> platform);

  base::Status Acquire();
  void Release();
  // Records the index; one of 0 or more becomes the input layer's selected
  // display, a negative one leaves the selection as it was.
  void SetMonitorIndex(int index);
  // Sets the pauses after pointer actions and after key actions.
  void SetDelays(int mouse_ms, int key_ms);
  // The index last given to SetMonitorIndex, -1 until then.
  int MonitorIndex();

  // The application is the full path of its executable.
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

 private:
  bool in_use_ = false;
  std::mutex mu_;
  int mouse_sleep_ = kDefaultMouseSleepMs;
  int key_sleep_ = kDefaultKeySleepMs;
  std::unique_ptr<Platform> platform_;
  int monitor_index_ = -1;
};

// The desktop device, created on the first call with a LinuxPlatform; it
// is never destroyed.
DesktopDevice* GetDesktopDevice();

}  // namespace platform::desktop
