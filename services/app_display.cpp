// Kept apart: Xlib's macros (Status, Bool, True, ...) must not meet the rest
// of the program's headers.
#include <X11/Xlib.h>

#include <cstdlib>

namespace services {

bool DisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  Display* d = XOpenDisplay(display);
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace services
