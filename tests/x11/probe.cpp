/*
 * Finds, inspects and manipulates windows for tests over one X connection, which Open makes and
 * the destructor closes. Queries ask the server afresh each time and answer with zero, empty or
 * false when a window has gone, which works because Open silences Xlib's error handler. Calls that
 * change something end with XSync, so the server has processed the request on return, though a
 * window manager may act on it later. Memory that Xlib hands out is freed in the method that asked
 * for it.
 */
#include "tests/x11/probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

#undef Status

namespace x11test {

struct Probe::Impl {
  Display* d = nullptr;
  Window root = 0;

  // False lets the server create a name it does not know yet, so callers need not handle a missing
  // atom.
  Atom A(const char* name) const { return XInternAtom(d, name, False); }
};

namespace {

// The probe keeps going over windows that vanish meanwhile.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Prefers the UTF-8 title and falls back to the older WM_NAME. A property that is absent or of
// another type still returns Success but with no items, hence the test of n. The length 1024
// counts 32-bit units, so up to 4096 bytes are read.
std::string TitleOf(Display* d, Window w, Atom net_wm_name, Atom utf8) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
      data != nullptr && n > 0) {
    title.assign(reinterpret_cast<char*>(data), n);
  } else {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  if (data != nullptr) XFree(data);
  return title;
}

// Window managers put a client inside a frame, so the titled window may lie deeper than the root's
// children. Starting at depth 0 and descending while depth is below 3, this covers four levels
// under the root, and lists a parent before its descendants.
void Collect(Display* d, Window w, const std::string& title, Atom a, Atom b, std::vector<unsigned long>& out,
             int depth) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    if (TitleOf(d, children[i], a, b) == title) out.push_back(children[i]);
    if (depth < 3) Collect(d, children[i], title, a, b, out, depth + 1);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

std::unique_ptr<Probe> Probe::Open() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  // Xlib's default handler ends the process on an error such as a window that has just closed. The
  // handler is process-wide: it covers other connections too and stays in place after the probe is
  // gone.
  XSetErrorHandler(IgnoreErrors);
  std::unique_ptr<Probe> probe(new Probe());
  probe->impl_ = std::make_unique<Impl>();
  probe->impl_->d = d;
  probe->impl_->root = DefaultRootWindow(d);
  return probe;
}

Probe::~Probe() {
  if (impl_ && impl_->d != nullptr) XCloseDisplay(impl_->d);
}

unsigned long Probe::PlantColour(Box box, uint32_t rgb) {
  Display* d = impl_->d;
  XSetWindowAttributes attrs{};
  // Keeps the window manager from framing or moving the window, so it covers exactly `box`. The
  // server paints the background itself, so no drawing code is needed. The window stays until
  // Destroy or the end of the connection.
  attrs.override_redirect = True;
  attrs.background_pixel = rgb;  // the 24-bit TrueColor visual of the rig's server
  Window w =
      XCreateWindow(d, impl_->root, box.x, box.y, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height),
                    0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

void Probe::Destroy(unsigned long window) {
  XDestroyWindow(impl_->d, window);
  XSync(impl_->d, False);
}

// Replaces the whole resource string, not just the DPI line; no value removes it. Xlib reads this
// property when a display is opened, so programs should be started after the call.
void Probe::SetXftDpi(std::optional<int> dpi) {
  Display* d = impl_->d;
  Atom resources = impl_->A("RESOURCE_MANAGER");
  if (!dpi) {
    XDeleteProperty(d, impl_->root, resources);
  } else {
    std::string text = "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(*dpi) + "\n";
    XChangeProperty(d, impl_->root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }
  XSync(d, False);
}

std::vector<unsigned long> Probe::WindowsTitled(const std::string& title) {
  std::vector<unsigned long> out;
  Collect(impl_->d, impl_->root, title, impl_->A("_NET_WM_NAME"), impl_->A("UTF8_STRING"), out, 0);
  return out;
}

// Climbs to the ancestor directly under the root, the window manager's frame if there is one,
// whose position is therefore in screen coordinates. The border counts on both sides: width 100
// with border 2 gives 104. A window that has vanished gives an empty box.
Box Probe::OuterBox(unsigned long window) {
  Display* d = impl_->d;
  Window w = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return {};
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return Box{x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

bool Probe::Exists(unsigned long window) {
  XWindowAttributes attr;
  return XGetWindowAttributes(impl_->d, window, &attr) != 0;
}

bool Probe::Viewable(unsigned long window) {
  XWindowAttributes attr;
  // Viewable means that the window and all its ancestors are mapped, so a mapped window inside a
  // hidden frame does not count.
  return XGetWindowAttributes(impl_->d, window, &attr) != 0 && attr.map_state == IsViewable;
}

bool Probe::OverrideRedirect(unsigned long window) {
  XWindowAttributes attr;
  return XGetWindowAttributes(impl_->d, window, &attr) != 0 && attr.override_redirect;
}

bool Probe::HasState(unsigned long window, const std::string& state) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(impl_->d, window, impl_->A("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &n, &after,
                         &data) == Success &&
      data != nullptr) {
    // Xlib returns 32-bit items as an array of longs, 8 bytes each on 64-bit Linux, which is the
    // size of Atom.
    auto* atoms = reinterpret_cast<Atom*>(data);
    Atom wanted = impl_->A(state.c_str());
    for (unsigned long i = 0; i < n; ++i) found = found || atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Gives no value when the property is missing, empty or not of type CARDINAL.
std::optional<unsigned long> Probe::Cardinal(unsigned long window, const std::string& property) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(impl_->d, window, impl_->A(property.c_str()), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data != nullptr && n == 1) {
    // A stored 0xFFFFFFFF arrives as a long of -1; the mask turns it back into 4294967295.
    value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;  // sign-extended by Xlib
  }
  if (data != nullptr) XFree(data);
  return value;
}

// Returns the instance part of WM_CLASS (res_name), not the class part, and an empty string if the
// hint is not set.
std::string Probe::ClassName(unsigned long window) {
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(impl_->d, window, &hint)) {
    if (hint.res_name != nullptr) name = hint.res_name;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  return name;
}

// Asks as a title bar's close button does: the program may refuse or take its time, so callers
// must wait for the window to go. With an empty event mask the message goes to the client that
// created the window.
void Probe::RequestClose(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = impl_->A("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(impl_->A("WM_DELETE_WINDOW"));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(impl_->d, window, False, NoEventMask, &e);
  XSync(impl_->d, False);
}

void Probe::Iconify(unsigned long window) {
  XIconifyWindow(impl_->d, window, DefaultScreen(impl_->d));
  XSync(impl_->d, False);
}

unsigned long Probe::TopOfStack() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  unsigned long top = 0;
  // XQueryTree lists children from bottom to top, so the last is uppermost. It is a direct child
  // of the root, possibly a frame rather than the program's own window.
  if (XQueryTree(impl_->d, impl_->root, &root, &parent, &children, &n) && n > 0) top = children[n - 1];
  if (children != nullptr) XFree(children);
  return top;
}

PointerState Probe::Pointer() {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(impl_->d, impl_->root, &root, &child, &rx, &ry, &wx, &wy, &mask);
  return PointerState{rx, ry, (mask & Button1Mask) != 0};
}

void Probe::WarpPointer(int x, int y) {
  // With no source window the move is unconditional, and with the root as destination x and y are
  // screen coordinates.
  XWarpPointer(impl_->d, None, impl_->root, 0, 0, 0, 0, x, y);
  XSync(impl_->d, False);
}

}  // namespace x11test
