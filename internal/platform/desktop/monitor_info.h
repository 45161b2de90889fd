// A display's rectangle for window placement, and the DPI scaling of a
// window size.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace platform::desktop {

// One display's rectangle on the virtual desktop.
struct MonitorInfo {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// Display `index` in display order: "error enumerating monitors: %v",
// "no monitors detected", "invalid monitor number: %d, available monitors: %d".
base::Result<MonitorInfo> GetMonitorInfo(int index);

struct ScaledRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Width and height scaled by the screen's DPI over 96 in single precision,
// truncated; x and y unchanged. At 144 DPI 800 x 600 becomes 1200 x 900.
base::Result<ScaledRect> AdjustForDPIFallback(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace platform::desktop
