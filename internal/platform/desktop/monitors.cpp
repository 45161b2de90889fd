#include "internal/platform/desktop/monitors.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "internal/platform/desktop/x11/displays.h"

namespace platform::desktop {
namespace {

constexpr uint8_t kOverlayAlpha = 128;

void PrintLine(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Unregister(const std::string& class_name) {
  if (auto gone = x11::UnregisterWindowClass(class_name); !gone) {
    PrintLine(fmt::format("Error unregistering class: {}\n", gone.error().What()));
  }
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What the caller and the overlay's thread share.
struct OverlayTask {
  std::promise<base::OptionalError> created;
  std::atomic<bool> stop{false};
};

// The overlay's own thread: creates the window, reports, pumps its events
// until told to stop, then removes the window and its class.
void RunOverlay(std::shared_ptr<OverlayTask> task, x11::Rect bounds, int number, std::chrono::milliseconds pump_pause) {
  auto overlay = CreateOverlayWindows(bounds.x, bounds.y, bounds.width, bounds.height, number);
  if (!overlay) {
    task->created.set_value(overlay.error());
    return;
  }
  task->created.set_value(std::nullopt);
  while (!task->stop.load()) {
    if (!overlay->window->DispatchPending()) std::this_thread::sleep_for(pump_pause);
  }
  if (auto destroyed = overlay->window->Destroy(); !destroyed) {
    PrintLine(fmt::format("Error destroying window: {}\n", destroyed.error().What()));
  }
  overlay->window.reset();
  Unregister(overlay->class_name);
}

}  // namespace

std::vector<types::Monitor> ListMonitors() {
  static auto* listing = new std::mutex();
  std::lock_guard lock(*listing);
  std::vector<types::Monitor> out;
  auto displays = x11::Displays();
  if (!displays) return out;
  for (size_t i = 0; i < displays->size(); ++i) {
    const x11::Rect& r = (*displays)[i].bounds;
    out.push_back(types::NewMonitor(static_cast<int>(i), r.x, r.y, r.width, r.height));
  }
  return out;
}

base::Result<Overlay> CreateOverlayWindows(int x, int y, int width, int height, int number) {
  std::string class_name = fmt::format("ScreenIdentifier_{}_{}", number, NowNanos());
  if (auto registered = x11::RegisterWindowClass(class_name); !registered) {
    return base::Fail(base::Errorf("failed to register window class: {}", registered.error().What()));
  }
  auto window =
      x11::OverlayWindow::Create(class_name, fmt::format("Display {}", number), x11::Rect{x, y, width, height});
  if (!window) {
    Unregister(class_name);
    return base::Fail(base::Errorf("failed to create window: {}", window.error().What()));
  }
  if (auto see_through = (*window)->SetOpacity(kOverlayAlpha); !see_through) {
    (void)(*window)->Destroy();
    Unregister(class_name);
    return base::Fail(base::Errorf("failed to set window transparency: {}", see_through.error().What()));
  }
  (*window)->Show();
  return Overlay{std::move(*window), class_name};
}

base::Status IdentifyMonitorWindows(int index, std::chrono::nanoseconds duration, IdentifyTimings timings) {
  auto displays = x11::Displays();
  int count = displays ? static_cast<int>(displays->size()) : 0;
  if (index < 0 || index >= count) return base::Fail(base::Errorf("invalid monitor index: {}", index));
  x11::Rect bounds = (*displays)[index].bounds;

  auto task = std::make_shared<OverlayTask>();
  auto created = task->created.get_future();
  std::thread(RunOverlay, task, bounds, index + 1, timings.pump_pause).detach();
  if (auto failed = created.get()) return base::Fail(base::Error::Wrap("failed to create overlay: ", *failed));

  if (duration > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(duration);
  task->stop.store(true);
  std::this_thread::sleep_for(timings.settle);
  PrintLine(fmt::format("Identified monitor {}\n", index));
  return base::Ok();
}

}  // namespace platform::desktop
