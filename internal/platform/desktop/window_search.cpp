#include "internal/platform/desktop/window_search.h"

#include "internal/platform/desktop/app_identity.h"
#include "internal/platform/desktop/std_log.h"
#include "internal/platform/desktop/x11/windows.h"

namespace platform::desktop {

base::Result<x11::WindowId> WaitForWindow(const base::Context& ctx, const std::string& app_name,
                                          base::Clock::duration timeout, base::Clock::duration pause) {
  auto start = base::Clock::now();
  std::string wanted = LowerAscii(app_name);
  while (base::Clock::now() - start < timeout) {
    auto windows = x11::TopLevelWindows();
    if (!windows) return base::Fail(base::Errorf("error enumerating windows: {}", windows.error().What()));
    for (const auto& window : *windows) {
      if (LowerAscii(window.title).find(wanted) != std::string::npos) return window.id;
    }
    if (auto err = ctx.Err()) return base::Fail(*err);
    (void)ctx.WaitFor(pause);
  }
  return base::Fail(base::Errorf("timeout waiting for {} window", app_name));
}

base::Result<WindowState> GetWindowState(x11::WindowId window) {
  auto maximized = x11::WindowMaximized(window);
  if (!maximized) {
    StdLogf("[ERROR] getWindowState: Failed to get window placement for handle {:#x}: {}", window,
            maximized.error().What());
    return base::Fail(base::Wrapf(maximized.error(),
                                  "[ERROR] getWindowState: Failed to get window placement: handle={:#x}: ", window));
  }
  auto frame = x11::WindowFrame(window);
  if (!frame) {
    StdLogf("[ERROR] getWindowState: Failed to get window rectangle for handle {:#x}: {}", window,
            frame.error().What());
    return base::Fail(
        base::Wrapf(frame.error(), "[ERROR] getWindowState: Failed to get window rectangle: handle={:#x}: ", window));
  }
  WindowState state{*maximized, frame->left, frame->top, frame->right, frame->bottom};
  StdLogf(
      "[DEBUG] getWindowState: Window state retrieved successfully: handle={:#x}, maximized={}, position=[{},{},{},{}]",
      window, state.maximized, state.left, state.top, state.right, state.bottom);
  return state;
}

}  // namespace platform::desktop
