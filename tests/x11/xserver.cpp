/*
 * Runs Xvfb and openbox as child processes and hands tests a display that is ready to use. Start
 * works in a fixed order: the display number arrives through a pipe, then the monitors are set up
 * and openbox is started, both over that display. When a step fails, the half-built XServer is
 * destroyed, and its destructor stops whatever was already running. The test environment keeps one
 * server for the whole run and publishes its display in DISPLAY.
 */
#include "tests/x11/xserver.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/x11/programs.h"

#undef Status

namespace x11test {
namespace {

namespace fs = std::filesystem;

// Applies separately to the wait for the display number and to the wait for openbox.
constexpr auto kStartLimit = std::chrono::seconds(20);
// With 1280 x 1024 pixels, 338 x 270 mm comes to about 96 dpi: 1280 * 25.4 / 338 = 96.2.
constexpr int kMonitorWidthMm = 338;
constexpr int kMonitorHeightMm = 270;

base::Result<std::string> ReadDisplayNumber(int fd) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return base::Fail("Xvfb did not report its display number");
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupting signal only leads back to the deadline check above.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero bytes means that every write end is closed, which can happen at the child's exit only
    // because Start closes its own.
    if (n <= 0) return base::Fail("Xvfb ended before it reported its display number");
    text.append(buf, static_cast<size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

// Ends a child with `signal`, then waits. Xvfb gets SIGTERM, so that it
// removes its lock file; openbox SIGKILL, since it may still be working off
// a queue of keyboard-mapping changes that nothing needs any more. A child
// that has not gone after a grace period (a loaded machine, or a program of
// its own still holding its output) is killed, so that a test's end never
// waits for ever.
void Stop(std::unique_ptr<base::Command>& command, int signal) {
  if (command == nullptr || !command->Started()) return;
  ::kill(command->Pid(), signal);
  std::mutex mu;
  std::condition_variable ended;
  bool done = false;
  // Wait below blocks this thread, so a second one enforces the ten seconds.
  std::thread guard([&] {
    std::unique_lock lock(mu);
    if (!ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) (void)command->Kill();
  });
  (void)command->Wait();
  {
    // Set under the lock, or the guard could miss the wake-up between its check and its sleep.
    std::lock_guard lock(mu);
    done = true;
  }
  ended.notify_all();
  // The guard uses command and these locals by reference, so it must finish before they go.
  guard.join();
  command.reset();
}

}  // namespace

base::Result<std::unique_ptr<XServer>> XServer::Start(Options options) {
  std::unique_ptr<XServer> server(new XServer());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::Fail("pipe failed");
  // Xvfb writes its number to descriptor 1, the pipe. The screen is 2560x1024x24, room for both
  // monitors. Without -noreset the server would reset once its last client left, as SetUpMonitors
  // does before openbox connects.
  server->xvfb_ = std::make_unique<base::Command>(
      "Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                       std::to_string(2 * kMonitorWidth) + "x" + std::to_string(kMonitorHeight) + "x24",
                                       "-noreset", "-nolisten", "tcp"});
  server->xvfb_->SetSearchPath(true).SetStdout(base::ProcessStream::Fd(fds[1]));
  auto started = server->xvfb_->Start();
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return base::Fail(started.error());
  }
  auto number = ReadDisplayNumber(fds[0]);
  ::close(fds[0]);
  if (!number) return base::Fail(number.error());
  server->display_ = ":" + *number;

  if (options.two_monitors) {
    if (auto set = server->SetUpMonitors(); !set) return base::Fail(set.error());
  }
  if (options.window_manager) {
    if (auto wm = server->StartWindowManager(); !wm) return base::Fail(wm.error());
  }
  return server;
}

base::Status XServer::SetUpMonitors() {
  Display* d = XOpenDisplay(display_.c_str());
  if (d == nullptr) return base::Fail("cannot open " + display_);
  Window root = DefaultRootWindow(d);
  XRRScreenResources* resources = XRRGetScreenResources(d, root);
  RROutput screen_output = 0;
  for (int i = 0; resources != nullptr && i < resources->noutput; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(d, resources, resources->outputs[i]);
    if (info != nullptr && std::strcmp(info->name, "screen") == 0) screen_output = resources->outputs[i];
    if (info != nullptr) XRRFreeOutputInfo(info);
  }
  if (resources != nullptr) XRRFreeScreenResources(resources);
  if (screen_output == 0) {
    XCloseDisplay(d);
    return base::Fail("Xvfb has no output named screen");
  }
  for (int i = 0; i < 2; ++i) {
    // M0 takes the output; M1 has none and is just a rectangle starting at x = 1280.
    XRRMonitorInfo* m = XRRAllocateMonitor(d, i == 0 ? 1 : 0);
    m->name = XInternAtom(d, i == 0 ? "M0" : "M1", False);
    m->primary = i == 0;
    m->automatic = False;
    m->x = i * kMonitorWidth;
    m->y = 0;
    m->width = kMonitorWidth;
    m->height = kMonitorHeight;
    m->mwidth = kMonitorWidthMm;
    m->mheight = kMonitorHeightMm;
    if (i == 0) m->outputs[0] = screen_output;
    XRRSetMonitor(d, root, m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  int n = 0;
  // XRRSetMonitor reports no result, so the active monitors are counted instead.
  XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  XCloseDisplay(d);
  if (n != 2) return base::Fail("the two monitors were not set up");
  return base::Ok();
}

base::Status XServer::StartWindowManager() {
  // A home of its own, so that no user configuration changes its behaviour.
  home_ = (fs::temp_directory_path() / ("x11rig_home_" + std::to_string(::getpid()) + display_.substr(1))).string();
  fs::create_directories(home_);
  openbox_ = std::make_unique<base::Command>("openbox", std::vector<std::string>{"--sm-disable"});
  openbox_->SetSearchPath(true)
      .SetEnv("DISPLAY", display_)
      .SetEnv("HOME", home_)
      .SetEnv("XDG_CONFIG_HOME", home_ + "/.config")
      .SetEnv("XDG_CACHE_HOME", home_ + "/.cache")
      .SetStderr(base::ProcessStream::Null());
  if (auto started = openbox_->Start(); !started) return started;

  Display* d = XOpenDisplay(display_.c_str());
  if (d == nullptr) return base::Fail("cannot open " + display_);
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  bool ready = false;
  // A started process is not yet a working window manager, so the root window is polled until it
  // carries both properties.
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    int n = 0;
    Atom* props = XListProperties(d, DefaultRootWindow(d), &n);
    bool has_check = false, has_list = false;
    for (int i = 0; i < n; ++i) {
      has_check = has_check || props[i] == check;
      has_list = has_list || props[i] == client_list;
    }
    if (props != nullptr) XFree(props);
    ready = has_check && has_list;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(d);
  if (!ready) return base::Fail("openbox did not start");
  return base::Ok();
}

void XServer::Kill() {
  Stop(openbox_, SIGKILL);
  if (xvfb_ != nullptr && xvfb_->Started()) {
    (void)xvfb_->Kill();
    (void)xvfb_->Wait();
    // Leaves the destructor no server to stop.
    xvfb_.reset();
    // An abrupt end gives Xvfb no chance to clean up; for ":7" the leftovers are /tmp/.X7-lock and
    // /tmp/.X11-unix/X7.
    std::string n = display_.substr(1);
    std::error_code ec;
    fs::remove("/tmp/.X" + n + "-lock", ec);
    fs::remove("/tmp/.X11-unix/X" + n, ec);
  }
}

XServer::~XServer() {
  // openbox is a client of Xvfb, so it goes first; its home is removed once it has ended.
  Stop(openbox_, SIGKILL);
  Stop(xvfb_, SIGTERM);
  if (!home_.empty()) {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
}

void XServerEnvironment::SetUp() {
  auto server = XServer::Start();
  // A failed assertion returns here, leaving server_ null and DISPLAY untouched.
  ASSERT_TRUE(server) << server.error().What();
  server_ = std::move(*server);
  ::setenv("DISPLAY", server_->display().c_str(), 1);
}

void XServerEnvironment::TearDown() {
  server_.reset();
  RemoveTestFiles();
}

XServerEnvironment* RegisterXServer() {
  // The static makes registration happen once, however many test files call this; googletest owns
  // and deletes the environment.
  static auto* environment =
      static_cast<XServerEnvironment*>(::testing::AddGlobalTestEnvironment(new XServerEnvironment()));
  return environment;
}

}  // namespace x11test
