#include "internal/platform/desktop/monitor_info.h"

#include "internal/platform/desktop/x11/displays.h"
#include "internal/platform/desktop/x11/windows.h"

namespace platform::desktop {

namespace {
constexpr float kReferenceDpi = 96.0f;
}  // namespace

base::Result<MonitorInfo> GetMonitorInfo(int index) {
  auto displays = x11::Displays();
  if (!displays) return base::Fail(base::Errorf("error enumerating monitors: {}", displays.error().What()));
  int count = static_cast<int>(displays->size());
  if (count == 0) return base::Fail("no monitors detected");
  if (index < 0 || index >= count) {
    return base::Fail(base::Errorf("invalid monitor number: {}, available monitors: {}", index, count));
  }
  const x11::Rect& r = (*displays)[index].bounds;
  return MonitorInfo{r.x, r.y, r.x + r.width, r.y + r.height};
}

base::Result<ScaledRect> AdjustForDPIFallback(int32_t x, int32_t y, int32_t width, int32_t height) {
  auto dpi = x11::ScreenDpi();
  if (!dpi) return base::Fail(base::Errorf("[ERROR] AdjustForDPIFallback: Failed to get DC: {}", dpi.error().What()));
  if (*dpi == 0) {
    return base::Fail("[ERROR] AdjustForDPIFallback: Failed to get DPI: Xft.dpi is not a positive number");
  }
  float scale = static_cast<float>(*dpi) / kReferenceDpi;
  return ScaledRect{x, y, static_cast<int32_t>(static_cast<float>(width) * scale),
                    static_cast<int32_t>(static_cast<float>(height) * scale)};
}

}  // namespace platform::desktop
