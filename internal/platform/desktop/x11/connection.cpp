#include "internal/platform/desktop/x11/connection.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include "internal/platform/desktop/x11/xlib.h"

// Xlib's own handlers, exported though not declared in its public headers.
extern "C" int _XDefaultError(Display*, XErrorEvent*);
extern "C" int _XDefaultIOError(Display*);

namespace platform::desktop::x11 {

struct ConnectionAccess {
  static void MarkBroken(Connection* c) { c->broken_.store(true); }
  static Connection* New() { return new Connection(); }
  static void Fill(Connection& c, Display* d, std::string name) {
    c.display_ = d;
    c.screen_ = DefaultScreen(d);
    c.root_ = RootWindow(d, c.screen_);
    c.name_ = std::move(name);
    int event_base, error_base, major, minor;
    c.has_xtest_ = XTestQueryExtension(d, &event_base, &error_base, &major, &minor) != 0;
  }
};

namespace {

thread_local ErrorTrap* t_trap = nullptr;

// The connections this layer opened. The error handlers are process-wide:
// errors on anyone else's connection go to the handler that was there
// before ours, unless that is Xlib's own, which exits.
struct OurDisplays {
  std::mutex mu;
  // A multiset: a closed display's address may be reused by the next one
  // opened before the closed one is taken out.
  std::multiset<Display*> displays;
};

OurDisplays& Ours() {
  static auto* ours = new OurDisplays();
  return *ours;
}

bool IsOurs(Display* display) {
  auto& ours = Ours();
  std::lock_guard lock(ours.mu);
  return ours.displays.contains(display);
}

std::atomic<XErrorHandler> g_previous_error{nullptr};
std::atomic<XIOErrorHandler> g_previous_io_error{nullptr};

std::string ErrorText(Display* display, const XErrorEvent& event) {
  char text[256] = {};
  XGetErrorText(display, event.error_code, text, sizeof text);
  return text;
}

// A failed request on our connection: the trap of this thread takes it;
// without one it is dropped, since Xlib's default would exit.
int OnXError(Display* display, XErrorEvent* event) {
  if (IsOurs(display)) {
    if (t_trap != nullptr && t_trap->display() == display) t_trap->Record(ErrorText(display, *event));
    return 0;
  }
  if (XErrorHandler previous = g_previous_error.load()) return previous(display, event);
  return 0;
}

// A lost server. For our connections, returning keeps Xlib's default
// (print and exit) away; the exit handler then marks the connection broken.
int OnIOError(Display* display) {
  if (IsOurs(display)) return 0;
  if (XIOErrorHandler previous = g_previous_io_error.load()) return previous(display);
  return 0;
}

void OnIOErrorExit(Display*, void* user_data) {
  if (user_data != nullptr) ConnectionAccess::MarkBroken(static_cast<Connection*>(user_data));
}

// Puts our handlers in place, keeping whatever another part of the process
// installed since (a toolkit opening its own display does) as the one to
// pass foreign errors on to. Cheap; done before each use of a connection.
void AssertHandlers() {
  static std::once_flag threads;
  std::call_once(threads, [] { XInitThreads(); });
  static std::mutex mu;
  std::lock_guard lock(mu);
  XErrorHandler old_error = XSetErrorHandler(OnXError);
  if (old_error != OnXError) g_previous_error.store(old_error == _XDefaultError ? nullptr : old_error);
  XIOErrorHandler old_io = XSetIOErrorHandler(OnIOError);
  if (old_io != OnIOError) g_previous_io_error.store(old_io == _XDefaultIOError ? nullptr : old_io);
}

}  // namespace

base::Result<std::unique_ptr<Connection>> Connection::Open() {
  AssertHandlers();
  const char* env = std::getenv("DISPLAY");
  std::string name = env != nullptr ? env : "";
  if (name.empty()) return base::Fail("cannot open X display: DISPLAY is not set");
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return base::Fail(base::Errorf("cannot open X display \"{}\"", name));
  std::unique_ptr<Connection> connection(ConnectionAccess::New());
  {
    auto& ours = Ours();
    std::lock_guard lock(ours.mu);
    ours.displays.insert(display);
  }
  XSetIOErrorExitHandler(display, OnIOErrorExit, connection.get());
  ConnectionAccess::Fill(*connection, display, std::move(name));
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  XCloseDisplay(display_);
  auto& ours = Ours();
  std::lock_guard lock(ours.mu);
  ours.displays.erase(ours.displays.find(display_));
}

unsigned long Connection::Atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  ::Atom atom = XInternAtom(display_, name, False);
  if (atom != 0) atoms_.emplace(name, atom);
  return atom;
}

ErrorTrap::ErrorTrap(Connection& connection) : connection_(connection), outer_(t_trap) {
  AssertHandlers();
  t_trap = this;
}

ErrorTrap::~ErrorTrap() { t_trap = outer_; }

void ErrorTrap::Record(std::string text) {
  if (first_error_.empty()) first_error_ = std::move(text);
}

base::Status ErrorTrap::Check() const {
  if (connection_.broken()) return base::Fail(base::Errorf("X connection to {} lost", connection_.name()));
  if (!first_error_.empty()) return base::Fail(first_error_);
  return base::Ok();
}

base::Status ErrorTrap::Sync() {
  if (!connection_.broken()) XSync(connection_.display(), False);
  return Check();
}

base::Result<Lease> LockShared() {
  AssertHandlers();
  static auto* mu = new std::mutex();
  static Connection* shared = nullptr;
  std::unique_lock lock(*mu);
  const char* env = std::getenv("DISPLAY");
  std::string wanted = env != nullptr ? env : "";
  if (shared != nullptr && (shared->broken() || shared->name() != wanted)) {
    delete shared;
    shared = nullptr;
  }
  if (shared == nullptr) {
    auto opened = Connection::Open();
    if (!opened) return base::Fail(opened.error());
    shared = opened->release();
  }
  // Nothing here selects events, yet every client is sent MappingNotify
  // (our own key remapping causes them): drop what has queued up.
  Display* display = shared->display();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  return Lease(shared, std::move(lock));
}

}  // namespace platform::desktop::x11
