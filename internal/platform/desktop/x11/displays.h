// The displays and their bounds on the virtual desktop (the root window),
// in a stable order: RandR monitors as the server lists them, else the
// Xinerama screens, else the root window as one display.
#pragma once

#include <vector>

#include "base/error.h"

namespace platform::desktop::x11 {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct DisplayInfo {
  Rect bounds;
  bool primary = false;
};

// Every display; at least one while the server is reachable. Exactly one
// is primary: the one RandR marks, else the first.
base::Result<std::vector<DisplayInfo>> Displays();

// The number of displays; 0 when they cannot be read.
int DisplayCount();
// Display `index`'s bounds; fails for an index outside the list.
base::Result<Rect> DisplayBounds(int index);

// The primary display of a list from Displays().
Rect PrimaryBounds(const std::vector<DisplayInfo>& displays);
// The smallest rectangle holding every display of the list.
Rect VirtualDesktop(const std::vector<DisplayInfo>& displays);

}  // namespace platform::desktop::x11
