#include "internal/platform/desktop/app_identity.h"
#include "internal/platform/desktop/linux_platform.h"
#include "internal/platform/desktop/monitor_info.h"
#include "internal/platform/desktop/process_check.h"
#include "internal/platform/desktop/std_log.h"
#include "internal/platform/desktop/window_search.h"
#include "internal/platform/desktop/x11/windows.h"

namespace platform::desktop {

bool MoveToMonitor(const base::Context& ctx, const std::string& path, int index, int width, int height,
                   const PlatformTimings& timings) {
  auto monitor = GetMonitorInfo(index);
  if (!monitor) {
    StdLogf("[ERROR] moveToMonitor: Failed to get monitor info for monitor {}: {}", index, monitor.error().What());
    return false;
  }
  auto app = GetAppName(path);
  if (!app) {
    StdLogf("[ERROR] moveToMonitor: Failed to get app name from path '{}': {}", path, app.error().What());
    return false;
  }
  auto running = IsProcessRunning(ProcessNameOf(*app));
  if (!running) {
    StdLogf("[INFO] moveToMonitor: Process '{}' is not running", ProcessNameOf(*app));
    return false;
  }
  if (!*running) return false;

  auto window = WaitForWindow(ctx, *app, timings.window_wait, timings.search_pause);
  if (!window) {
    StdLogf("[ERROR] moveToMonitor: Failed to find window for '{}' within 10s timeout: {}", *app,
            window.error().What());
    return false;
  }
  if (auto focused = x11::ActivateWindow(*window); !focused) {
    StdLogf("[ERROR] moveToMonitor: Failed to set '{}' as foreground window: {}", *app, focused.error().What());
    return false;
  }
  (void)ctx.WaitFor(timings.settle_pause);

  auto state = GetWindowState(*window);
  if (!state) {
    StdLogf("[ERROR] moveToMonitor: Failed to get window state for '{}': {}", *app, state.error().What());
    return false;
  }
  int target_width = state->maximized ? monitor->Right - monitor->Left : width;
  int target_height = state->maximized ? monitor->Bottom - monitor->Top : height;
  auto target = AdjustForDPIFallback(monitor->Left, monitor->Top, target_width, target_height);
  if (!target) {
    StdLogf("[ERROR] moveToMonitor: DPI adjustment failed for '{}' window: {}", *app, target.error().What());
    return false;
  }
  if (state->maximized) {
    (void)x11::RestoreWindow(*window);
    (void)ctx.WaitFor(timings.settle_pause);
  }
  if (auto placed = x11::PlaceWindow(*window, x11::Rect{target->x, target->y, target->width, target->height});
      !placed) {
    StdLogf("[ERROR] moveToMonitor: Failed to set window position for '{}': {}", *app, placed.error().What());
    return false;
  }
  if (state->maximized) (void)x11::MaximizeWindow(*window);
  StdLogf("[INFO] moveToMonitor: Successfully moved '{}' to monitor {} [Position: x={}, y={}, width={}, height={}]",
          *app, index, target->x, target->y, target->width, target->height);
  return true;
}

}  // namespace platform::desktop
