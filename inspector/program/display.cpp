// Kept apart: Xlib's macros (Status, Bool, Success) clash with our names.
#include <X11/Xlib.h>

#include <cstdlib>

bool DisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}
