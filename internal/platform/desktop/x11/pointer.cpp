#include "internal/platform/desktop/x11/pointer.h"

#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/displays.h"
#include "internal/platform/desktop/x11/settings.h"
#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

constexpr int kClickHoldMs = 5;
constexpr unsigned int kLeftButton = 1;

base::Status NoXTest() { return base::Fail("the X server has no XTest extension"); }

base::Status SendButton(bool down) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (!c.has_xtest()) return NoXTest();
  ErrorTrap trap(c);
  XTestFakeButtonEvent(c.display(), kLeftButton, down ? True : False, CurrentTime);
  return trap.Sync();
}

}  // namespace

base::Status MovePointer(int x, int y) {
  auto displays = Displays();
  if (!displays) return base::Fail(displays.error());
  Rect reference = displays->size() > 1 ? VirtualDesktop(*displays) : PrimaryBounds(*displays);
  {
    auto lease = LockShared();
    if (!lease) return base::Fail(lease.error());
    Connection& c = **lease;
    if (!c.has_xtest()) return NoXTest();
    ErrorTrap trap(c);
    XTestFakeMotionEvent(c.display(), c.screen(), reference.x + x, reference.y + y, CurrentTime);
    if (auto synced = trap.Sync(); !synced) return synced;
  }
  SleepMs(MousePause());
  return base::Ok();
}

base::Status ClickLeft() {
  if (auto down = SendButton(true); !down) return down;
  SleepMs(kClickHoldMs);
  if (auto up = SendButton(false); !up) return up;
  SleepMs(MousePause());
  return base::Ok();
}

base::Status ToggleLeft(bool down) { return SendButton(down); }

}  // namespace platform::desktop::x11
