#include "internal/platform/desktop/x11/overlay.h"

#include <mutex>
#include <set>

#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

struct ClassRegister {
  std::mutex mu;
  std::set<std::string> names;
};

ClassRegister& Classes() {
  static auto* classes = new ClassRegister();
  return *classes;
}

void SetTextProperty(Connection& c, WindowId window, const char* name, const char* type, const std::string& text) {
  XChangeProperty(c.display(), window, c.Atom(name), c.Atom(type), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

base::Status RegisterWindowClass(const std::string& name) {
  if (name.empty()) return base::Fail("the class name is empty");
  auto& classes = Classes();
  std::lock_guard lock(classes.mu);
  if (!classes.names.insert(name).second) return base::Fail("class already exists");
  return base::Ok();
}

base::Status UnregisterWindowClass(const std::string& name) {
  auto& classes = Classes();
  std::lock_guard lock(classes.mu);
  if (classes.names.erase(name) == 0) return base::Fail("class does not exist");
  return base::Ok();
}

std::vector<std::string> RegisteredWindowClasses() {
  auto& classes = Classes();
  std::lock_guard lock(classes.mu);
  return {classes.names.begin(), classes.names.end()};
}

base::Result<std::unique_ptr<OverlayWindow>> OverlayWindow::Create(const std::string& class_name,
                                                                   const std::string& title, Rect bounds) {
  auto connection = Connection::Open();
  if (!connection) return base::Fail(connection.error());
  std::unique_ptr<OverlayWindow> overlay(new OverlayWindow());
  overlay->connection_ = std::move(*connection);
  Connection& c = *overlay->connection_;
  Display* d = c.display();

  ErrorTrap trap(c);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = WhitePixel(d, c.screen());
  attrs.event_mask = VisibilityChangeMask | StructureNotifyMask;
  Window window = XCreateWindow(d, c.root(), bounds.x, bounds.y, static_cast<unsigned>(bounds.width),
                                static_cast<unsigned>(bounds.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  if (auto created = trap.Sync(); !created) return base::Fail(created.error());
  overlay->window_ = window;

  SetTextProperty(c, window, "WM_NAME", "STRING", title);
  SetTextProperty(c, window, "_NET_WM_NAME", "UTF8_STRING", title);
  std::string wm_class = class_name + '\0' + class_name + '\0';
  SetTextProperty(c, window, "WM_CLASS", "STRING", wm_class);
  Atom protocols[1] = {c.Atom("WM_DELETE_WINDOW")};
  XSetWMProtocols(d, window, protocols, 1);
  Atom above = c.Atom("_NET_WM_STATE_ABOVE");
  XChangeProperty(d, window, c.Atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&above), 1);
  if (auto described = trap.Sync(); !described) {
    (void)overlay->Destroy();
    return base::Fail(described.error());
  }
  return overlay;
}

OverlayWindow::~OverlayWindow() { (void)Destroy(); }

base::Status OverlayWindow::SetOpacity(uint8_t alpha) {
  Connection& c = *connection_;
  ErrorTrap trap(c);
  unsigned long opacity = static_cast<unsigned long>(alpha) * 0xFFFFFFFFul / 255ul;
  XChangeProperty(c.display(), window_, c.Atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&opacity), 1);
  return trap.Sync();
}

void OverlayWindow::Show() {
  Connection& c = *connection_;
  ErrorTrap trap(c);
  XMapRaised(c.display(), window_);
  (void)trap.Sync();
}

bool OverlayWindow::DispatchPending() {
  Connection& c = *connection_;
  Display* d = c.display();
  if (c.broken() || XPending(d) == 0) return false;
  XEvent event;
  XNextEvent(d, &event);
  ErrorTrap trap(c);
  if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
    XRaiseWindow(d, window_);
  } else if (event.type == ClientMessage && event.xclient.message_type == c.Atom("WM_PROTOCOLS") &&
             static_cast<Atom>(event.xclient.data.l[0]) == c.Atom("WM_DELETE_WINDOW")) {
    close_requested_ = true;
  }
  XFlush(d);
  return true;
}

base::Status OverlayWindow::Destroy() {
  if (window_ == 0 || connection_ == nullptr) return base::Ok();
  Connection& c = *connection_;
  ErrorTrap trap(c);
  XDestroyWindow(c.display(), window_);
  window_ = 0;
  return trap.Sync();
}

}  // namespace platform::desktop::x11
