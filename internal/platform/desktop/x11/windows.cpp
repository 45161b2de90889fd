#include "internal/platform/desktop/x11/windows.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "base/format.h"
#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

constexpr size_t kTitleUnits = 255;
constexpr int kDefaultDpi = 96;
constexpr long kSourcePager = 2;  // EWMH source indication honoured without focus-stealing checks
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

struct Property {
  Atom type = 0;
  int format = 0;
  std::vector<unsigned char> bytes;  // 8-bit data
  std::vector<unsigned long> items;  // 32-bit data, as Xlib hands it over (longs)
  bool present = false;
};

Property GetProperty(Connection& c, WindowId window, const char* name, Atom type = AnyPropertyType) {
  Property p;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(c.display(), window, c.Atom(name), 0, 1 << 20, False, type, &actual, &format, &count,
                              &after, &data);
  if (rc != Success || actual == 0 || data == nullptr) {
    if (data != nullptr) XFree(data);
    return p;
  }
  p.present = true;
  p.type = actual;
  p.format = format;
  if (format == 8) p.bytes.assign(data, data + count);
  if (format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) p.items.push_back(longs[i] & 0xFFFFFFFFul);
  }
  XFree(data);
  return p;
}

// The running window manager's check window, if one runs.
std::optional<WindowId> LiveWindowManager(Connection& c) {
  Property check = GetProperty(c, c.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.items.empty()) return std::nullopt;
  ErrorTrap trap(c);
  Property self = GetProperty(c, check.items[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (!trap.Check() || self.items.empty() || self.items[0] != check.items[0]) return std::nullopt;
  return check.items[0];
}

bool WmSupports(Connection& c, const char* name) {
  if (!LiveWindowManager(c)) return false;
  Property supported = GetProperty(c, c.root(), "_NET_SUPPORTED", XA_ATOM);
  Atom wanted = c.Atom(name);
  return std::find(supported.items.begin(), supported.items.end(), wanted) != supported.items.end();
}

bool HasState(Connection& c, WindowId window, const char* state) {
  Property states = GetProperty(c, window, "_NET_WM_STATE", XA_ATOM);
  Atom wanted = c.Atom(state);
  return std::find(states.items.begin(), states.items.end(), wanted) != states.items.end();
}

bool Iconic(Connection& c, WindowId window) {
  Property wm_state = GetProperty(c, window, "WM_STATE");
  if (!wm_state.items.empty() && wm_state.items[0] == IconicState) return true;
  return HasState(c, window, "_NET_WM_STATE_HIDDEN");
}

// At most kTitleUnits UTF-16 units, cut before a character that does not fit.
std::string ClipTitle(const std::string& text) {
  size_t units = 0, i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t need = len == 4 ? 2 : 1;
    if (units + need > kTitleUnits) break;
    units += need;
    i = std::min(text.size(), i + len);
  }
  return text.substr(0, i);
}

std::string Latin1ToUtf8(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string Title(Connection& c, WindowId window) {
  Property net = GetProperty(c, window, "_NET_WM_NAME", c.Atom("UTF8_STRING"));
  if (net.present && !net.bytes.empty()) return ClipTitle(std::string(net.bytes.begin(), net.bytes.end()));
  Property name = GetProperty(c, window, "WM_NAME");
  if (!name.present) return "";
  std::string text =
      name.type == XA_STRING ? Latin1ToUtf8(name.bytes) : std::string(name.bytes.begin(), name.bytes.end());
  return ClipTitle(text);
}

std::vector<WindowId> UnmanagedTopLevel(Connection& c) {
  std::vector<WindowId> out;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(c.display(), c.root(), &root_return, &parent, &children, &count)) return out;
  for (unsigned int i = count; i-- > 0;) {  // top of the stack first
    XWindowAttributes attr;
    ErrorTrap trap(c);
    if (!XGetWindowAttributes(c.display(), children[i], &attr) || !trap.Check()) continue;
    if (attr.map_state == IsViewable || Iconic(c, children[i])) out.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return out;
}

// Fails when the window does not exist (any more).
base::Status CheckWindow(Connection& c, WindowId window) {
  ErrorTrap trap(c);
  XWindowAttributes attr;
  XGetWindowAttributes(c.display(), window, &attr);
  return trap.Check();
}

void SendRootMessage(Connection& c, WindowId window, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0,
                     long l4 = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = c.Atom(type);
  event.xclient.format = 32;
  long data[5] = {l0, l1, l2, l3, l4};
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(c.display(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

Extents FrameExtents(Connection& c, WindowId window) {
  if (!LiveWindowManager(c)) return {};
  Property p = GetProperty(c, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (p.items.size() < 4) return {};
  return Extents{static_cast<long>(p.items[0]), static_cast<long>(p.items[1]), static_cast<long>(p.items[2]),
                 static_cast<long>(p.items[3])};
}

void ChangeMaximized(Connection& c, WindowId window, long action) {
  SendRootMessage(c, window, "_NET_WM_STATE", action, static_cast<long>(c.Atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                  static_cast<long>(c.Atom("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager);
}

std::optional<double> ParseDpi(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  size_t start = 0;
  while (start < resources.size()) {
    size_t end = resources.find('\n', start);
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return base::ParseFloat(line);
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::vector<TitledWindow>> TopLevelWindows() {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  std::vector<WindowId> ids;
  Property clients;
  if (LiveWindowManager(c)) clients = GetProperty(c, c.root(), "_NET_CLIENT_LIST", XA_WINDOW);
  if (clients.present) {
    ids.assign(clients.items.begin(), clients.items.end());
  } else {
    ids = UnmanagedTopLevel(c);
  }
  std::vector<TitledWindow> out;
  for (WindowId id : ids) {
    ErrorTrap trap(c);  // a window that went away meanwhile has no title
    std::string title = Title(c, id);
    out.push_back({id, trap.Check() ? title : ""});
  }
  ErrorTrap trap(c);
  if (auto synced = trap.Sync(); !synced) return base::Fail(synced.error());
  return out;
}

base::Result<bool> WindowMaximized(WindowId window) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (auto exists = CheckWindow(c, window); !exists) return base::Fail(exists.error());
  if (!LiveWindowManager(c)) return false;
  return HasState(c, window, "_NET_WM_STATE_MAXIMIZED_VERT") && HasState(c, window, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
         !Iconic(c, window);
}

base::Result<FrameRect> WindowFrame(WindowId window) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  ErrorTrap trap(c);
  XWindowAttributes attr;
  int x = 0, y = 0;
  Window child = 0;
  if (!XGetWindowAttributes(c.display(), window, &attr) ||
      !XTranslateCoordinates(c.display(), window, c.root(), 0, 0, &x, &y, &child)) {
    if (auto failed = trap.Check(); !failed) return base::Fail(failed.error());
    return base::Fail("cannot read the window's geometry");
  }
  if (auto failed = trap.Check(); !failed) return base::Fail(failed.error());
  Extents e = FrameExtents(c, window);
  int bw = attr.border_width;
  return FrameRect{static_cast<int>(x - bw - e.left), static_cast<int>(y - bw - e.top),
                   static_cast<int>(x + attr.width + bw + e.right), static_cast<int>(y + attr.height + bw + e.bottom)};
}

base::Status ActivateWindow(WindowId window) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (auto exists = CheckWindow(c, window); !exists) return exists;
  ErrorTrap trap(c);
  if (WmSupports(c, "_NET_ACTIVE_WINDOW")) {
    SendRootMessage(c, window, "_NET_ACTIVE_WINDOW", kSourcePager, CurrentTime);
  } else {
    if (Iconic(c, window)) XMapWindow(c.display(), window);
    XRaiseWindow(c.display(), window);
    XSetInputFocus(c.display(), window, RevertToParent, CurrentTime);
  }
  return trap.Sync();
}

base::Status RestoreWindow(WindowId window) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (auto exists = CheckWindow(c, window); !exists) return exists;
  ErrorTrap trap(c);
  if (LiveWindowManager(c)) ChangeMaximized(c, window, kStateRemove);
  if (Iconic(c, window)) XMapWindow(c.display(), window);
  return trap.Sync();
}

base::Status MaximizeWindow(WindowId window) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  if (auto exists = CheckWindow(c, window); !exists) return exists;
  if (!LiveWindowManager(c)) return base::Fail("no window manager runs to maximize the window");
  ErrorTrap trap(c);
  ChangeMaximized(c, window, kStateAdd);
  return trap.Sync();
}

base::Status PlaceWindow(WindowId window, Rect frame) {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  ErrorTrap trap(c);
  XWindowAttributes attr;
  if (!XGetWindowAttributes(c.display(), window, &attr) || !trap.Check()) {
    if (auto failed = trap.Check(); !failed) return failed;
    return base::Fail("cannot read the window's geometry");
  }
  Extents e = FrameExtents(c, window);
  long bw = attr.border_width;
  long width = std::max(1L, frame.width - e.left - e.right - 2 * bw);
  long height = std::max(1L, frame.height - e.top - e.bottom - 2 * bw);
  if (WmSupports(c, "_NET_MOVERESIZE_WINDOW")) {
    // North-west gravity: x and y place the frame's outer corner; the
    // size is the client's, the frame added around it.
    constexpr long kFlags = NorthWestGravity | (1L << 8) | (1L << 9) | (1L << 10) | (1L << 11) | (kSourcePager << 12);
    SendRootMessage(c, window, "_NET_MOVERESIZE_WINDOW", kFlags, frame.x, frame.y, width, height);
  } else {
    XMoveResizeWindow(c.display(), window, frame.x, frame.y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
  }
  return trap.Sync();
}

base::Result<int> ScreenDpi() {
  auto lease = LockShared();
  if (!lease) return base::Fail(lease.error());
  Connection& c = **lease;
  ErrorTrap trap(c);
  // Read afresh each time: Xlib's copy is taken when the display opens.
  Property resources = GetProperty(c, c.root(), "RESOURCE_MANAGER", XA_STRING);
  if (auto synced = trap.Sync(); !synced) return base::Fail(synced.error());
  auto dpi = ParseDpi(std::string_view(reinterpret_cast<const char*>(resources.bytes.data()), resources.bytes.size()));
  if (!dpi) return kDefaultDpi;
  if (!std::isfinite(*dpi) || *dpi <= 0 || *dpi > 100000) return 0;
  return static_cast<int>(*dpi);
}

}  // namespace platform::desktop::x11
