// Finding an application's window by its title, and reading its state.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/desktop/x11/connection.h"

namespace platform::desktop {

// The first visible top-level window whose title contains `app_name`,
// ignoring case; a minimized window counts. Passes run every `pause` until
// `timeout` has passed since the start ("timeout waiting for %s window").
// The first pass runs at once; the context is looked at only after a pass
// without a match, and its error is returned unchanged.
base::Result<x11::WindowId> WaitForWindow(const base::Context& ctx, const std::string& app_name,
                                          base::Clock::duration timeout, base::Clock::duration pause);

struct WindowState {
  bool maximized = false;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Maximized or not, and the window's outer rectangle.
base::Result<WindowState> GetWindowState(x11::WindowId window);

}  // namespace platform::desktop
