/*
 * Carries out device operations by handing input and capture to the x11 layer and program control
 * to the Platform. An operation that acts takes the lock, fails unless the device has been
 * acquired, and then does its work while still holding the lock. The x11 pauses and selected
 * display belong to the process, so the setters here write both the device's own fields and that
 * shared state.
 */
#include "internal/platform/desktop/desktop_device.h"

#include <cmath>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "internal/platform/desktop/key_table.h"
#include "internal/platform/desktop/linux_platform.h"
#include "internal/platform/desktop/x11/capture.h"
#include "internal/platform/desktop/x11/keyboard.h"
#include "internal/platform/desktop/x11/pointer.h"
#include "internal/platform/desktop/x11/settings.h"

namespace platform::desktop {
namespace {

// Used when the caller gives a duration of zero or less.
constexpr int64_t kDefaultSwipeMs = 100;
constexpr int kSwipeReleaseMs = 50;
// In pixels. A swipe must be longer than this to get 20 steps; exactly 500 still gets 10.
constexpr double kLongSwipe = 500.0;

// Wraps the capture's pixels in a cv::Mat without copying them, swaps red and blue because
// imencode expects BGRA order, and returns the PNG bytes. OpenCV reports some failures by throwing
// and others by returning false; both become an error with the same prefix. The const_cast is
// needed because cv::Mat takes a mutable pointer, though the buffer is only read.
base::Result<types::Bytes> EncodePng(const x11::Image& image) {
  try {
    cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<uint8_t*>(image.rgba.data()));
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", bgra, png))
      return base::Fail(base::Error::Wrap("PNG encoding failed: ", base::Error("the encoder refused the image")));
    return types::Bytes(png.begin(), png.end());
  } catch (const cv::Exception& e) {
    return base::Fail(base::Error::Wrap("PNG encoding failed: ", base::Error(e.what())));
  }
}

}  // namespace

// The error is allocated once and never freed, so the reference stays valid even while static
// objects are being destroyed at exit.
const base::Error& ErrDeviceInUse() {
  static const auto* error = new base::Error("desktop device is already in use by another macro");
  return *error;
}

const base::Error& ErrDeviceNotAcquired() {
  static const auto* error = new base::Error("device must be acquired before use");
  return *error;
}

// The fields already hold their defaults when the body runs. Since the pauses are process-wide,
// constructing another device resets them for devices made earlier too.
DesktopDevice::DesktopDevice(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {
  x11::SetMousePause(mouse_sleep_);
  x11::SetKeyPause(key_sleep_);
}

// Does not wait for a holder to finish: a second caller gets the error at once. The lock guards
// the flag during the call, while the flag marks the device as taken between calls.
base::Status DesktopDevice::Acquire() {
  std::lock_guard lock(mu_);
  if (in_use_) return base::Fail(ErrDeviceInUse());
  in_use_ = true;
  return base::Ok();
}

void DesktopDevice::Release() {
  std::lock_guard lock(mu_);
  in_use_ = false;
}

void DesktopDevice::SetMonitorIndex(int index) {
  std::lock_guard lock(mu_);
  monitor_index_ = index;
  // After SetMonitorIndex(1) and then SetMonitorIndex(-1), MonitorIndex returns -1 while the x11
  // selection is still 1.
  if (index >= 0) x11::SetSelectedDisplay(index);
}

void DesktopDevice::SetDelays(int mouse_ms, int key_ms) {
  std::lock_guard lock(mu_);
  mouse_sleep_ = mouse_ms;
  key_sleep_ = key_ms;
  x11::SetMousePause(mouse_ms);
  x11::SetKeyPause(key_ms);
}

int DesktopDevice::MonitorIndex() {
  std::lock_guard lock(mu_);
  return monitor_index_;
}

base::Status DesktopDevice::ActivateApp(const base::Context& ctx, const std::string& app) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  // The selected display is read at the moment of the start, so choose the monitor before
  // activating the app.
  return platform_->StartApp(ctx, app, x11::SelectedDisplay());
}

base::Result<types::Bytes> DesktopDevice::CaptureScreen(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  // Checked after the acquisition, so a free device reports that error even when the context has
  // ended.
  if (auto err = ctx.Err()) return base::Fail(*err);
  auto image = x11::CaptureScreen();
  if (!image) return base::Fail(base::Error::Wrap("screen capture failed: ", image.error()));
  return EncodePng(*image);
}

// Does nothing and needs no acquisition; giving the device up is Release's job.
base::Status DesktopDevice::Disconnect(const base::Context&) { return base::Ok(); }

base::Result<std::string> DesktopDevice::GetAppState(const base::Context& ctx, const std::string& app) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  return platform_->GetAppState(ctx, app);
}

types::DeviceType DesktopDevice::GetType() const { return types::DeviceType(types::kDeviceDesktop); }

base::Status DesktopDevice::InputText(const base::Context& ctx, const std::string& text) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  if (auto err = ctx.Err()) return base::Fail(*err);
  return x11::TypeText(text);
}

bool DesktopDevice::IsConnected() { return true; }

base::Status DesktopDevice::PressKey(const base::Context& ctx, int64_t key_code) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  // Looked up before the context is checked, so an unsupported code gives its conversion error
  // even on a cancelled run.
  auto name = KeyNameForCode(key_code);
  if (!name) return base::Fail(name.error());
  if (auto err = ctx.Err()) return base::Fail(*err);
  return x11::TapKey(*name);
}

// Presses at the start point, moves in equal steps and releases at the end, holding the lock for
// the whole gesture. The context is first checked inside the loop, so an already ended one still
// causes a press and a release at the start point.
base::Status DesktopDevice::Swipe(const base::Context& ctx, int64_t start_x, int64_t start_y, int64_t end_x,
                                  int64_t end_y, int64_t duration_ms) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  int64_t dx = end_x - start_x;
  int64_t dy = end_y - start_y;
  // The differences become doubles before they are multiplied, so large ones cannot overflow
  // int64_t in the squares.
  double distance =
      std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy));
  // The move must come before the press, or the drag would begin wherever the pointer happened to
  // be.
  if (auto moved = x11::MovePointer(static_cast<int>(start_x), static_cast<int>(start_y)); !moved) return moved;
  if (auto pressed = x11::ToggleLeft(true); !pressed) return pressed;

  const int64_t steps = distance > kLongSwipe ? 20 : 10;
  // Whole milliseconds, rounded down: the default 100 gives 10 ms over 10 steps or 5 ms over 20,
  // and 15 over 20 steps gives no wait at all.
  const int64_t step_ms = (duration_ms > 0 ? duration_ms : kDefaultSwipeMs) / steps;
  // The button goes up on every way out once it went down.
  auto release = [] {
    // The button's status is kept across the wait, so a failed release is still reported by a
    // swipe that otherwise succeeded.
    auto released = x11::ToggleLeft(false);
    x11::SleepMs(kSwipeReleaseMs);
    return released;
  };
  for (int64_t i = 1; i <= steps; ++i) {
    if (auto err = ctx.Err()) {
      (void)release();
      return base::Fail(*err);
    }
    // Worked out afresh from the start point at each step, so rounding does not add up. At the
    // last step the fraction is exactly 1 and the pointer lands on the end point.
    double fraction = static_cast<double>(i) / static_cast<double>(steps);
    auto x = start_x + std::llround(fraction * static_cast<double>(dx));
    auto y = start_y + std::llround(fraction * static_cast<double>(dy));
    if (auto moved = x11::MovePointer(static_cast<int>(x), static_cast<int>(y)); !moved) {
      (void)release();
      // The failed move is what the caller learns of; the result of the release is dropped.
      return moved;
    }
    x11::SleepMs(static_cast<int>(step_ms));
  }
  return release();
}

// Coordinates go to the pointer as given, with no offset for the selected display. Move and click
// share one hold of the lock, so another operation on this device cannot move the pointer between
// them.
base::Status DesktopDevice::Tap(const base::Context& ctx, int64_t x, int64_t y) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  if (auto err = ctx.Err()) return base::Fail(*err);
  if (auto moved = x11::MovePointer(static_cast<int>(x), static_cast<int>(y)); !moved) return moved;
  return x11::ClickLeft();
}

base::Status DesktopDevice::TerminateApp(const base::Context& ctx, const std::string& app) {
  std::lock_guard lock(mu_);
  if (!in_use_) return base::Fail(ErrDeviceNotAcquired());
  return platform_->TerminateApp(ctx, app);
}

// Initialisation of a local static runs once even when threads race for the first call, so they
// get the same pointer.
DesktopDevice* GetDesktopDevice() {
  static DesktopDevice* device = new DesktopDevice(std::make_unique<LinuxPlatform>());
  return device;
}

}  // namespace platform::desktop
