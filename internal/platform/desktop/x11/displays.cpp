#include "internal/platform/desktop/x11/displays.h"

#include <algorithm>

#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

std::vector<DisplayInfo> RandrMonitors(Connection& c) {
  std::vector<DisplayInfo> out;
  int event_base, error_base, major = 0, minor = 0;
  Display* d = c.display();
  if (!XRRQueryExtension(d, &event_base, &error_base)) return out;
  if (!XRRQueryVersion(d, &major, &minor) || major * 100 + minor < 105) return out;
  int n = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, c.root(), True, &n);
  if (monitors == nullptr) return out;
  for (int i = 0; i < n; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (m.width <= 0 || m.height <= 0) continue;
    out.push_back({Rect{m.x, m.y, m.width, m.height}, m.primary != 0});
  }
  XRRFreeMonitors(monitors);
  return out;
}

std::vector<DisplayInfo> XineramaScreens(Connection& c) {
  std::vector<DisplayInfo> out;
  int event_base, error_base;
  Display* d = c.display();
  if (!XineramaQueryExtension(d, &event_base, &error_base) || !XineramaIsActive(d)) return out;
  int n = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(d, &n);
  if (screens == nullptr) return out;
  for (int i = 0; i < n; ++i) {
    out.push_back({Rect{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height}, false});
  }
  XFree(screens);
  return out;
}

}  // namespace

base::Result<std::vector<DisplayInfo>> Displays() {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  ErrorTrap trap(c);
  std::vector<DisplayInfo> displays = RandrMonitors(c);
  if (displays.empty()) displays = XineramaScreens(c);
  if (displays.empty()) {
    Display* d = c.display();
    displays.push_back({Rect{0, 0, DisplayWidth(d, c.screen()), DisplayHeight(d, c.screen())}, true});
  }
  if (auto synced = trap.Sync(); !synced) return base::Fail(synced.error());
  if (std::none_of(displays.begin(), displays.end(), [](const DisplayInfo& i) { return i.primary; })) {
    displays.front().primary = true;
  }
  return displays;
}

int DisplayCount() {
  auto displays = Displays();
  return displays ? static_cast<int>(displays->size()) : 0;
}

base::Result<Rect> DisplayBounds(int index) {
  auto displays = Displays();
  if (!displays) return base::Fail(displays.error());
  if (index < 0 || index >= static_cast<int>(displays->size())) {
    return base::Fail(base::Errorf("display {} does not exist", index));
  }
  return (*displays)[index].bounds;
}

Rect PrimaryBounds(const std::vector<DisplayInfo>& displays) {
  for (const auto& d : displays) {
    if (d.primary) return d.bounds;
  }
  return displays.empty() ? Rect{} : displays.front().bounds;
}

Rect VirtualDesktop(const std::vector<DisplayInfo>& displays) {
  if (displays.empty()) return Rect{};
  int left = displays.front().bounds.x, top = displays.front().bounds.y;
  int right = left + displays.front().bounds.width, bottom = top + displays.front().bounds.height;
  for (const auto& d : displays) {
    left = std::min(left, d.bounds.x);
    top = std::min(top, d.bounds.y);
    right = std::max(right, d.bounds.x + d.bounds.width);
    bottom = std::max(bottom, d.bounds.y + d.bounds.height);
  }
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace platform::desktop::x11
