// Top-level windows through the window manager's conventions (EWMH):
// the managed windows, their titles, frames and state, and the requests
// that focus, restore, maximize and place them. Without a window manager
// the root's own children stand in and are changed directly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/displays.h"

namespace platform::desktop::x11 {

struct TitledWindow {
  WindowId id = 0;
  std::string title;  // UTF-8, at most 255 UTF-16 units, as a title buffer of 256 holds
};

// The visible top-level windows with their titles: the window manager's
// managed windows (_NET_CLIENT_LIST, minimized ones included) in its
// order; without a window manager, the root's children that are mapped or
// iconic, the top of the stack first. Fails when the server is unreachable.
base::Result<std::vector<TitledWindow>> TopLevelWindows();

// Maximized in both directions and not minimized.
base::Result<bool> WindowMaximized(WindowId window);

// The outer rectangle of the window with its frame, in root coordinates.
struct FrameRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
base::Result<FrameRect> WindowFrame(WindowId window);

// Makes the window the active one (raised, focused, shown if minimized).
base::Status ActivateWindow(WindowId window);
// Takes the window out of the maximized state and out of the minimized one.
base::Status RestoreWindow(WindowId window);
// Maximizes the window on the display it is on.
base::Status MaximizeWindow(WindowId window);
// Places the window so that its frame covers `frame`.
base::Status PlaceWindow(WindowId window, Rect frame);

// The screen's DPI: the Xft.dpi resource of the root window, 96 when it is
// not set; its integer part, which may be 0.
base::Result<int> ScreenDpi();

}  // namespace platform::desktop::x11
