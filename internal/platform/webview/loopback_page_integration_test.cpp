// The loopback transport's page runtime in a real browser engine (a bare
// WebKitGTK view of the test's own, under the test X server): calls, the
// event stream with per-listener unsubscribe, and the in-page dialogs with
// the chosen file uploaded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "base/testing/files.h"
#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/testing/page_bridge.h"
#include "internal/platform/webview/window.h"
#include "tests/x11/xserver.h"

namespace webview {
namespace {

// Three threads share the test: the server thread sits in webview::Run, the test's own thread
// shows the page through GTK, and a driver thread plays the program's part. Run hands out the
// page's address and its UiContext through promises, and both must arrive before the browser
// opens. The page collects its results in `out` and sends them with Test.Report; after that the
// driver asks for the two dialogs, which the page's observer answers by clicking. What the page
// saw in them comes back through Test.Seen.
const auto* const kXServer = x11test::RegisterXServer();

// The dataset.handled mark goes on a dialog before the first await: the observer's callback is
// asynchronous, and another change to the body while it waits would otherwise answer the same
// dialog twice. The results travel in `out` even after an exception, so a broken script reports
// its error instead of letting the driver time out.
constexpr std::string_view kPage = R"(<!doctype html><html><head><title>page</title></head><body>
<script>
(async function () {
  const out = { got: [] };
  // Answers the in-page dialogs as a user would.
  new MutationObserver(async () => {
    const d = document.querySelector("[data-bridge-dialog]");
    if (!d || d.dataset.handled) return;
    d.dataset.handled = "1";
    const buttons = Array.from(d.querySelectorAll("button"));
    if (d.dataset.bridgeDialog === "message") {
      await bridge.Call("Test.Seen", buttons.map(b => b.textContent).join(","));
      buttons.find(b => b.textContent === "Yes").click();
      return;
    }
    const input = d.querySelector("input[type=file]");
    await bridge.Call("Test.Seen", input.accept);
    const files = new DataTransfer();
    files.items.add(new File(["PNG-DATA"], "cat.png", { type: "image/png" }));
    input.files = files.files;
    buttons.find(b => b.textContent === "Open").click();
  }).observe(document.body, { childList: true });
  try {
    out.transport = bridge.transport;
    out.byName = await bridge.Call("Test.Ping", "hi");
    out.byNumber = await bridge.CallByNumber(2, "n");
    try { await bridge.Call("Test.Fail"); } catch (e) { out.failed = e; }
    try { await bridge.CallByNumber(16); } catch (e) { out.unknownNumber = e; }
    await bridge.BrowserOpenURL("https://example.com/signin");
    try { await bridge.BrowserOpenURL("file:///etc/passwd"); } catch (e) { out.badUrl = e; }
    const offA = bridge.EventsOn("tick", d => out.got.push("a:" + d));
    bridge.EventsOn("tick", d => out.got.push("b:" + d));
    bridge.EventsOn("step", () => { offA(); bridge.Call("Test.Next"); });
    bridge.EventsOn("done", () => bridge.Call("Test.Report", out));
    await bridge.Call("Test.Ready");
  } catch (e) {
    out.error = String(e);
    bridge.Call("Test.Report", out);
  }
})();
</script></body></html>)";

// A bare browser window on this thread (WebKit stays on the thread that
// first used it), while `drive` runs on a thread of its own.
void Browse(const std::string& address, const std::function<void()>& drive) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_widget_show_all(window);
  std::thread driver([&] {
    drive();
    // gtk_main_quit has to run on the loop's thread, and g_idle_add may be called from any thread.
    // If drive ends before gtk_main has begun, the source waits for the loop. A failed ASSERT
    // merely returns from drive, so the loop is stopped then too.
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  gtk_main();
  driver.join();
  gtk_widget_destroy(window);
  // Handles what the destroyed view left pending; the bound of 1000 rounds keeps a source that is
  // always ready from holding the test here.
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(LoopbackPageTest, TheRuntimeCallsHearsEventsAndAnswersDialogsInThePage) {
  ASSERT_NE(kXServer->server(), nullptr);
  testing::WebKitHome webkit;

  UiContext* ctx = nullptr;
  std::promise<UiContext*> started;
  std::promise<std::string> ready;
  std::mutex seen_mu;
  std::vector<std::string> seen;
  testing::PageBridge page(ctx);
  auto operations = page.Operations();
  operations.push_back(Func("Seen", {"what"}, [&](const std::string& what) {
    // The operation runs while other threads of the test are active, so both this write and the
    // final comparison take seen_mu.
    std::lock_guard lock(seen_mu);
    seen.push_back(what);
  }));
  Bridge bridge;
  bridge.Bind("Test", std::move(operations));
  WindowOptions options;
  options.transport = Transport::kLoopback;
  options.files = {{"index.html", kPage}};
  options.on_loopback_ready = [&](const std::string& a) { ready.set_value(a); };
  options.on_startup = [&](UiContext& c) { started.set_value(&c); };
  base::Status status;
  std::thread server([&] { status = webview::Run(options, bridge); });
  std::string address = ready.get_future().get();
  ctx = started.get_future().get();

  Browse(address, [&] {
    auto got = page.Report();
    // The wait has a limit because get() on its own would block for good if the page's script
    // never reached Test.Report.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the page never reported";
    Json out = got.get();
    EXPECT_EQ(out["transport"], "loopback");
    EXPECT_EQ(out["byName"], "hi!");
    EXPECT_EQ(out["byNumber"], "n!");
    EXPECT_EQ(out["failed"], "device 7 not found");
    EXPECT_EQ(out["unknownNumber"], "method '16' not registered");
    EXPECT_EQ(out["badUrl"], "only http and https addresses can be opened in the browser");
    // Both listeners hear tick 1, giving a:1 and b:1. The step handler then calls offA, so tick 2
    // adds b:2 and no a:2.
    EXPECT_EQ(out["got"], Json::parse(R"(["a:1","b:1","b:2"])"));
    EXPECT_FALSE(out.contains("error")) << out.dump();

    // The button list is left empty here; the page still shows Yes and No, as the "Yes,No" in
    // `seen` confirms.
    auto answer = ctx->MessageDialog({"question", "Quit?", "Are you sure you want to quit?", {}, "Yes", "No"});
    ASSERT_TRUE(answer) << answer.error().What();
    EXPECT_EQ(*answer, "Yes");

    // The pattern "*.png;*.jpg" reaches the page's file input as ".png,.jpg". The path that comes
    // back names a file on this side holding the uploaded bytes, under the name the page gave it.
    auto path = ctx->OpenFileDialog({"Select Image", "", {{"Images", "*.png;*.jpg"}}});
    ASSERT_TRUE(path) << path.error().What();
    EXPECT_EQ(base::testing::ReadFile(*path), "PNG-DATA");
    EXPECT_TRUE(path->ends_with("/cat.png")) << *path;
  });
  {
    std::lock_guard lock(seen_mu);
    EXPECT_EQ(seen, (std::vector<std::string>{"Yes,No", ".png,.jpg"}));
  }
  // Quit makes Run return on the server thread. The join has to come before `status` is read,
  // since that thread writes it, and before options and bridge, which it uses by reference, go out
  // of scope.
  ctx->Quit();
  server.join();
  EXPECT_TRUE(status) << status.error().What();
}

}  // namespace
}  // namespace webview
