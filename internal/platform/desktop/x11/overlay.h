// Overlay windows: unmanaged (override-redirect) windows that cover a
// rectangle above every other window, half see-through, each on a
// connection of its own so that the thread that owns it pumps its events.
//
// X has no window classes; an overlay carries its class name in WM_CLASS,
// and the register below keeps class names unique while they are in use,
// the way a class registration does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/displays.h"

namespace platform::desktop::x11 {

// Fails when the name is empty or already registered.
base::Status RegisterWindowClass(const std::string& name);
// Fails when the name is not registered.
base::Status UnregisterWindowClass(const std::string& name);
// The names registered now.
std::vector<std::string> RegisteredWindowClasses();

// All calls on the thread that created it.
class OverlayWindow {
 public:
  // Opens a connection and creates the window (not shown yet): white
  // background, title `title`, class `class_name`, over `bounds`. Fails
  // with the X error (zero sizes, for one) or the connection's failure.
  static base::Result<std::unique_ptr<OverlayWindow>> Create(const std::string& class_name, const std::string& title,
                                                             Rect bounds);
  ~OverlayWindow();
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  WindowId id() const { return window_; }

  // Opacity `alpha` of 255 (_NET_WM_WINDOW_OPACITY, which a compositor applies).
  base::Status SetOpacity(uint8_t alpha);
  // Maps the window on top of the stack and sends the requests on.
  void Show();
  // Handles one waiting event; false when none was waiting. A close
  // request is ignored: the window stays until it is destroyed. When
  // another window covers it, it is raised again, to stay on top.
  bool DispatchPending();
  // Whether a close request has arrived.
  bool close_requested() const { return close_requested_; }
  // Destroys the window; the connection closes with this object.
  base::Status Destroy();

 private:
  OverlayWindow() = default;
  std::unique_ptr<Connection> connection_;
  WindowId window_ = 0;
  bool close_requested_ = false;
};

}  // namespace platform::desktop::x11
