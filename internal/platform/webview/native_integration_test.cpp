// The native window under the test X server: it opens, its page calls the
// bridge and hears events, it paints, and dialogs and window operations
// reach it from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/testing/page_bridge.h"
#include "internal/platform/webview/window.h"
#include "tests/x11/probe.h"
#include "tests/x11/xserver.h"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef Bool
#undef None

// GTK, fontconfig and JavaScriptCore keep process-lifetime caches that
// the leak checker reports at exit; their stacks end inside those libraries.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libglib-2.0.so\n";
}

namespace webview {
namespace {

const auto* const kXServer = x11test::RegisterXServer();

constexpr std::string_view kTitle = "Bridge smoke test";

constexpr std::string_view kPage = R"(<!doctype html><html><head><title>smoke</title></head>
<body style="margin:0;background:#1b2636;color:#fff">
<div style="width:300px;height:200px;background:#e03030"></div><h1>Bridge smoke</h1>
<script>
(async function () {
  const out = { got: [] };
  try {
    out.transport = bridge.transport;
    out.byName = await bridge.Call("Test.Ping", "hi");
    out.byNumber = await bridge.CallByNumber(3, "n");
    try { await bridge.Call("Test.Fail"); } catch (e) { out.failed = e; }
    try { await bridge.CallByNumber(16); } catch (e) { out.unknownNumber = e; }
    try { await bridge.Call("Test.Nope"); } catch (e) { out.unknownName = e; }
    try { await bridge.BrowserOpenURL("file:///etc/passwd"); } catch (e) { out.badUrl = e; }
    const offA = bridge.EventsOn("tick", d => out.got.push("a:" + d));
    bridge.EventsOn("tick", d => out.got.push("b:" + d));
    bridge.EventsOn("step", () => { offA(); bridge.Call("Test.Next"); });
    bridge.EventsOn("done", () => { bridge.EventsOff("tick"); bridge.Call("Test.Last"); });
    bridge.EventsOn("final", () => bridge.Call("Test.Report", out));
    await bridge.Call("Test.Ready");
  } catch (e) {
    out.error = String(e);
    bridge.Call("Test.Report", out);
  }
})();
</script></body></html>)";

// Counts the window's pixels of one colour, read straight from the X server.
struct Shot {
  int width = 0, height = 0;
  long red = 0, background = 0;
};

Shot Capture(unsigned long window) {
  Shot shot;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return shot;
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(d, window, &attrs) != 0 && attrs.map_state == IsViewable) {
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                              AllPlanes, ZPixmap);
    if (image != nullptr) {
      shot.width = attrs.width;
      shot.height = attrs.height;
      for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) {
          unsigned long p = XGetPixel(image, x, y);
          unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
          if (r == 0xe0 && g == 0x30 && b == 0x30) ++shot.red;
          if (r == 0x1b && g == 0x26 && b == 0x36) ++shot.background;
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(d);
  return shot;
}

// The minimum size the window asks the window manager for.
std::pair<int, int> MinSize(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return {0, 0};
  XSizeHints hints{};
  long supplied = 0;
  std::pair<int, int> size{0, 0};
  if (XGetWMNormalHints(d, window, &hints, &supplied) != 0 && (hints.flags & PMinSize)) {
    size = {hints.min_width, hints.min_height};
  }
  XCloseDisplay(d);
  return size;
}

unsigned long WaitForWindow(x11test::Probe& probe, const std::string& title) {
  unsigned long found = 0;
  x11test::WaitUntil(
      [&] {
        auto windows = probe.WindowsTitled(title);
        for (auto w : windows) {
          if (probe.Viewable(w)) found = w;
        }
        return found != 0;
      },
      std::chrono::seconds(60));
  return found;
}

TEST(NativeWindowTest, OpensCallsTheBridgeHearsEventsAndPaints) {
  ASSERT_NE(kXServer->server(), nullptr);
  testing::WebKitHome webkit;
  auto probe = x11test::Probe::Open();
  ASSERT_NE(probe, nullptr);

  std::promise<UiContext*> started;
  std::atomic<int> close_asked{0};
  std::atomic<bool> shutdown_ran{false};
  std::thread::id ui_thread, start_thread;
  UiContext* ctx = nullptr;
  testing::PageBridge page(ctx);
  auto operations = page.Operations();
  operations.push_back(Func("Last", {}, [&] { page.EmitLater({{"tick", Json(3)}, {"final", std::nullopt}}); }));
  Bridge bridge;
  bridge.Bind("Test", std::move(operations));

  WindowOptions options;
  options.title = std::string(kTitle);
  options.width = 800;
  options.height = 600;
  options.min_width = 640;
  options.min_height = 480;
  options.background = {27, 38, 54, 1};
  options.files = {{"index.html", kPage}};
  options.response_headers = {{"Content-Security-Policy", "default-src 'self' 'unsafe-inline'"}};
  options.on_startup = [&](UiContext& c) {
    start_thread = std::this_thread::get_id();
    started.set_value(&c);
  };
  options.on_before_close = [&](UiContext&) {
    ++close_asked;
    return true;  // keep the window open
  };
  options.on_shutdown = [&](UiContext&) { shutdown_ran = true; };

  // WebKit stays on the thread that first used it: the window runs on the
  // test's own thread (as on a program's main thread) and a driver thread
  // plays the user and the services.
  ui_thread = std::this_thread::get_id();
  auto drive = [&] {
    auto started_future = started.get_future();
    ASSERT_EQ(started_future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ctx = started_future.get();

    auto got = page.Report();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the page never reported";
    Json out = got.get();
    EXPECT_EQ(out["transport"], "native");
    EXPECT_EQ(out["byName"], "hi!");
    EXPECT_EQ(out["byNumber"], "n!");
    EXPECT_EQ(out["failed"], "device 7 not found");
    EXPECT_EQ(out["unknownNumber"], "method '16' not registered");
    EXPECT_EQ(out["unknownName"], "method 'Test.Nope' not registered");
    EXPECT_EQ(out["badUrl"], "only http and https addresses can be opened in the browser");
    EXPECT_FALSE(out.contains("error")) << out.dump();
  // The unsubscribed listener stays silent while the other hears on; after
  // the removal by name neither hears.
    EXPECT_EQ(out["got"], Json::parse(R"(["a:1","b:1","b:2"])"));
    EXPECT_NE(start_thread, ui_thread);

    unsigned long window = WaitForWindow(*probe, std::string(kTitle));
    ASSERT_NE(window, 0u);
    Shot shot;
    EXPECT_TRUE(x11test::WaitUntil([&] {
      shot = Capture(window);
      return shot.red >= 300L * 200 && shot.background > 10000;
    })) << "red "
        << shot.red << ", background " << shot.background;
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    EXPECT_EQ(MinSize(window), std::make_pair(640, 480));

  // Dialogs from a worker thread run on the UI thread; closing them picks
  // the cancel button, or no file.
    auto answer = std::async(std::launch::async, [&] {
      return ctx->MessageDialog({"question", "Quit?", "Are you sure you want to quit?", {"Yes", "No"}, "Yes", "No"});
    });
    unsigned long dialog = WaitForWindow(*probe, "Quit?");
    ASSERT_NE(dialog, 0u);
    probe->RequestClose(dialog);
    auto chosen = answer.get();
    ASSERT_TRUE(chosen) << chosen.error().What();
    EXPECT_EQ(*chosen, "No");

    auto file = std::async(std::launch::async, [&] {
      return ctx->OpenFileDialog({"Select Image", webkit.home.path(), {{"Images (*.png;*.jpg)", "*.png;*.jpg"}}});
    });
    unsigned long chooser = WaitForWindow(*probe, "Select Image");
    ASSERT_NE(chooser, 0u);
    probe->RequestClose(chooser);
    auto path = file.get();
    ASSERT_TRUE(path) << path.error().What();
    EXPECT_EQ(*path, "");

    ctx->WindowSetAlwaysOnTop(true);
    EXPECT_TRUE(x11test::WaitUntil([&] { return probe->HasState(window, "_NET_WM_STATE_ABOVE"); }));
    ctx->WindowSetAlwaysOnTop(false);
    EXPECT_TRUE(x11test::WaitUntil([&] { return !probe->HasState(window, "_NET_WM_STATE_ABOVE"); }));
    ctx->WindowUnminimise();
    ctx->WindowShow();

  // A close request asks the hook, which keeps the window.
    probe->RequestClose(window);
    EXPECT_TRUE(x11test::WaitUntil([&] { return close_asked == 1; }));
    EXPECT_TRUE(probe->Exists(window));
  };
  std::thread driver([&] {
    drive();
    if (ctx != nullptr) ctx->Quit();
  });
  base::Status status = webview::Run(options, bridge);
  driver.join();
  EXPECT_TRUE(status) << status.error().What();
  EXPECT_TRUE(shutdown_ran);
  EXPECT_EQ(close_asked, 1);
  // The context a service kept answers as closed.
  ASSERT_NE(ctx, nullptr);
  auto late = ctx->MessageDialog({"info", "t", "m", {}, "", ""});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().What(), "the window is closed");
}

}  // namespace
}  // namespace webview
