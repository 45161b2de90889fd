// The loopback transport under load from many threads at once: calls,
// events from several emitters, and dialogs, all while a page listens.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/http.h"
#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/window.h"

namespace webview {
namespace {

// Counts matches that do not overlap, as each search resumes after the last hit: "aa" occurs twice
// in "aaaa". The needle must not be empty, or the position would never move on.
size_t Count(const std::string& text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(LoopbackConcurrencyTest, CallsEventsAndDialogsFromManyThreads) {
  constexpr int kCallers = 6, kCalls = 20, kEmitters = 3, kEvents = 40, kDialogs = 4;
  Bridge bridge;
  bridge.Bind("Svc", {Func("Add", {"a", "b"}, [](int64_t a, int64_t b) { return a + b; })});
  std::promise<std::string> ready;
  std::promise<UiContext*> started;
  WindowOptions options;
  options.transport = Transport::kLoopback;
  options.files = {{"index.html", "<html></html>"}};
  options.on_loopback_ready = [&](const std::string& a) { ready.set_value(a); };
  options.on_startup = [&](UiContext& c) { started.set_value(&c); };
  // Written by the server thread and read only after server.join(), so it needs no lock.
  base::Status status;
  std::thread server([&] { status = webview::Run(options, bridge); });
  std::string address = ready.get_future().get();
  UiContext* ctx = started.get_future().get();
  std::string origin = address.substr(0, address.find("/?token="));
  std::string token = address.substr(address.find("/?token=") + 8);
  auto post = [&](const std::string& path, const std::string& body) {
    base::HttpRequest req;
    req.method = "POST";
    req.url = origin + path;
    req.body = body;
    req.headers = {{"X-Bridge-Token", token}};
    return base::HttpDo(req);
  };

  // The page's event stream.
  std::mutex mu;
  // Signals growth of `stream`, which the reader appends to and the test searches, both under
  // `mu`.
  std::condition_variable cv;
  std::string stream;
  base::Context reader_ctx = base::Context().WithCancel();
  std::thread reader([&] {
    base::HttpRequest req;
    req.url = origin + "/_bridge/events";
    req.headers = {{"X-Bridge-Token", token}};
    req.ctx = reader_ctx;
    req.sink = [&](std::string_view chunk) {
      {
        std::lock_guard lock(mu);
        stream.append(chunk);
      }
      cv.notify_all();
      return base::Ok();
    };
    (void)base::HttpDo(req);
  });
  {
    std::unique_lock lock(mu);
    // Every tick is counted below, so nothing is emitted until the stream is known to be open.
    ASSERT_TRUE(
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return stream.find(": connected") != std::string::npos; }));
  }

  // One answer per dialog, queued before the dialog threads start, because the reader only listens
  // and never answers.
  ASSERT_TRUE(
      post("/_test/dialog-answers", R"([{"answer":"Yes"},{"answer":"Yes"},{"answer":"Yes"},{"answer":"Yes"}])"));

  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kCallers; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < kCalls; ++i) {
        // Sum and callback id must both match: caller 2's call 5 sends "a-2-5" and expects 7 under
        // that id, so an answer delivered to the wrong thread is not counted.
        auto res = post("/_bridge/call",
                        fmt::format(R"(c{{"name":"Svc.Add","args":[{},{}],"callbackID":"a-{}-{}"}})", c, i, c, i));
        if (res && Json::parse(res->body) == Json{{"result", c + i}, {"callbackid", fmt::format("a-{}-{}", c, i)}})
          ++right;
      }
    });
  }
  for (int e = 0; e < kEmitters; ++e) {
    threads.emplace_back([&, e] {
      for (int i = 0; i < kEvents; ++i) ctx->Emit("tick", Json{{"from", e}, {"n", i}});
    });
  }
  std::atomic<int> yes{0};
  for (int d = 0; d < kDialogs; ++d) {
    threads.emplace_back([&] {
      auto a = ctx->MessageDialog({"question", "Quit?", "Are you sure you want to quit?", {"Yes", "No"}, "Yes", "No"});
      if (a && *a == "Yes") ++yes;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(right, kCallers * kCalls);
  EXPECT_EQ(yes, kDialogs);
  {
    std::unique_lock lock(mu);
    // Joining the emitters does not mean the reader has received everything, hence the wait for
    // all 3 * 40 = 120 events.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] {
      return Count(stream, R"("name":"tick")") == size_t{kEmitters} * kEvents;
    })) << Count(stream, R"("name":"tick")");
    // Each emitter's events keep their order.
    for (int e = 0; e < kEmitters; ++e) {
      size_t last = 0;
      for (int i = 0; i < kEvents; ++i) {
        // The closing brace is part of the search text, so n = 1 does not match n = 10.
        size_t at = stream.find(fmt::format(R"({{"from":{},"n":{}}})", e, i));
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
      }
    }
  }
  // The stream has no end of its own here, so the request is cancelled before the join. The
  // context is used last, for Quit, after the threads that emit through it are gone.
  reader_ctx.Cancel();
  reader.join();
  ctx->Quit();
  server.join();
  EXPECT_TRUE(status);
}

}  // namespace
}  // namespace webview
