// The loopback transport over real HTTP: our own client against the
// server, as a browser page would talk to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "base/http.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/window.h"

namespace webview {
namespace {

using ::testing::HasSubstr;

// The head opens with a plain <head> tag, and the page test checks that the runtime script lands
// directly behind it.
constexpr std::string_view kIndex = "<!doctype html><html><head><title>t</title></head><body>ui</body></html>";

// Runs a window on a thread of its own and gives the test an HTTP client for it. Once constructed,
// the window has started and `address`, `origin`, `token` and `context` are filled in.
class Loopback {
 public:
  // `adjust` runs after the defaults are set and before the thread starts, so it can change any
  // option. It must leave on_loopback_ready and on_startup alone, since the constructor waits for
  // both.
  explicit Loopback(std::function<void(WindowOptions&)> adjust = {}) {
    // The order matters: tests also call these methods by number, Echo as 0 and Fail as 1.
    bridge_.Bind("Svc", {Func("Echo", {"text"}, [](const std::string& s) { return s + "!"; }),
                         Func("Fail", {}, []() -> base::Status { return base::Fail("device 7 not found"); })});
    options_.transport = Transport::kLoopback;
    options_.files = {{"index.html", kIndex}, {"assets/app.js", "console.log(1)"}};
    options_.response_headers = {{"Content-Security-Policy", "default-src 'self'"}};
    options_.on_loopback_ready = [this](const std::string& a) { address_.set_value(a); };
    options_.on_startup = [this](UiContext& c) { context_.set_value(&c); };
    options_.on_shutdown = [this](UiContext&) { shutdown_ran_ = true; };
    if (adjust) adjust(options_);
    // Run works on the members by reference, so they are complete before this point and the thread
    // is joined before they are destroyed.
    thread_ = std::thread([this] { status_ = Run(options_, bridge_); });
    address = address_.get_future().get();
    context = context_.get_future().get();
    // Everything before the mark is the origin, and the 8 characters of "/?token=" are skipped to
    // reach the token.
    size_t q = address.find("/?token=");
    origin = address.substr(0, q);
    token = address.substr(q + 8);
  }
  // After Stop or Join the thread is no longer joinable and nothing is left to do. Otherwise, as
  // when an ASSERT leaves a test early, the window is ended here; destroying a joinable
  // std::thread would terminate the process.
  ~Loopback() {
    if (thread_.joinable()) {
      context->Quit();
      thread_.join();
    }
  }
  // `status_` is read only after the join, when the server thread can no longer write it. Call
  // this at most once and not after Join, because joining a thread twice throws.
  base::Status Stop() {
    context->Quit();
    thread_.join();
    return status_;
  }
  // For windows that end by themselves, such as after an accepted close request; unlike Stop it
  // does not ask the window to quit.
  void Join() { thread_.join(); }

  // Sends exactly the headers given and adds no token, so that tests can be refused. Redirects are
  // not followed, which lets a test see the 302 and its cookie. A failed request is recorded as a
  // test failure and yields an empty response.
  base::HttpResponse Do(std::string method, std::string path, std::string body = "", base::HttpHeaders headers = {}) {
    base::HttpRequest req;
    req.method = std::move(method);
    req.url = origin + path;
    req.body = std::move(body);
    req.headers = std::move(headers);
    req.follow_redirects = false;
    auto res = base::HttpDo(req);
    EXPECT_TRUE(res) << res.error().What();
    return res ? *res : base::HttpResponse{};
  }
  base::HttpResponse Api(std::string method, std::string path, std::string body = "") {
    return Do(std::move(method), std::move(path), std::move(body), {{"X-Bridge-Token", token}});
  }
  // The first character of a message selects its kind: "c" before the JSON of a method call, "r"
  // before that of a runtime operation such as "openurl" or "dialog".
  Json Call(std::string_view message) { return Json::parse(Api("POST", "/_bridge/call", std::string(message)).body); }
  Json State() { return Json::parse(Api("GET", "/_test/state").body); }

  Bridge bridge_;
  WindowOptions options_;
  std::string address, origin, token;
  UiContext* context = nullptr;
  // Set by the shutdown hook during Run, and public so that tests can check it once the window has
  // ended.
  std::atomic<bool> shutdown_ran_{false};

 private:
  std::promise<std::string> address_;
  std::promise<UiContext*> context_;
  std::thread thread_;
  base::Status status_;
};

// Reads the event stream on a thread of its own until `stop` is set.
class EventReader {
 public:
  // Keeps a reference to `lb` on the thread, so a reader is declared after its Loopback and is
  // therefore destroyed first.
  explicit EventReader(Loopback& lb) {
    thread_ = std::thread([this, &lb] {
      base::HttpRequest req;
      req.url = lb.origin + "/_bridge/events";
      req.headers = {{"X-Bridge-Token", lb.token}, {"Origin", lb.origin}};
      req.ctx = ctx_;
      // An event may arrive split over several chunks, so the chunks are joined into one text and
      // searches run over the whole of it.
      req.sink = [this](std::string_view chunk) {
        {
          std::lock_guard lock(mu_);
          text_.append(chunk);
        }
        cv_.notify_all();
        return base::Ok();
      };
      (void)base::HttpDo(req);
    });
  }
  // Cancelling comes first: the request lasts as long as the server keeps the stream open, and the
  // join would wait for that.
  ~EventReader() {
    ctx_.Cancel();
    thread_.join();
  }
  // Waits for a text in the stream; the server's own end comes when the test
  // is over at the latest.
  bool WaitFor(std::string_view needle) {
    // Searches everything received so far, so an event that came before the call is found at once.
    // Returns false after 30 seconds without a match.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return text_.find(needle) != std::string::npos; });
  }
  // Returns a copy made under the lock, as the reader thread may append at any moment.
  std::string Text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  // The thread is the last member and is started in the constructor body, so the context, mutex
  // and text it uses already exist.
  base::Context ctx_ = base::Context().WithCancel();
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  std::thread thread_;
};

// Polls up to 3000 times with 5 ms pauses, about 15 seconds plus the requests themselves. Tests
// call it before emitting, since starting an EventReader does not mean the server has registered
// its stream yet.
void WaitForStreams(Loopback& lb, int n) {
  for (int i = 0; i < 3000 && lb.State()["event_streams"] != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(lb.State()["event_streams"], n);
}

TEST(LoopbackTest, PageLoadSetsTheCookieAndServesFilesWithTheRuntime) {
  Loopback lb;
  EXPECT_THAT(lb.address, ::testing::StartsWith("http://127.0.0.1:"));
  EXPECT_EQ(lb.token.size(), 64u);

  // The token travels in the address only once: the answer stores it in a cookie and redirects to
  // "/", an address without it.
  auto first = lb.Do("GET", "/?token=" + lb.token);
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.Header("Location"), "/");
  std::string cookie = first.Header("Set-Cookie");
  EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(cookie, HasSubstr("SameSite=Strict"));
  // Keeps only the name and value, the part a browser sends back: "k=v; HttpOnly" becomes "k=v".
  std::string pair = cookie.substr(0, cookie.find(';'));

  // A second cookie stands in front, so the server has to find its own among several.
  auto page = lb.Do("GET", "/", "", {{"Cookie", "other=1; " + pair}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.Header("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(page.body,
            "<!doctype html><html><head><script src=\"/_bridge/runtime.js\"></script><title>t</title>"
            "</head><body>ui</body></html>");

  // No file has this path, so the index page is served and the page's own routing can take over.
  auto deep = lb.Do("GET", "/macros/12/edit", "", {{"Cookie", pair}});
  EXPECT_EQ(deep.status, 200);
  EXPECT_THAT(deep.body, HasSubstr("<body>ui</body>"));
  auto js = lb.Do("GET", "/assets/app.js", "", {{"Cookie", pair}});
  EXPECT_EQ(js.Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(js.body, "console.log(1)");
  auto runtime = lb.Do("GET", "/_bridge/runtime.js", "", {{"Cookie", pair}});
  EXPECT_THAT(runtime.body, HasSubstr("var transport = \"loopback\""));
  EXPECT_THAT(runtime.body, HasSubstr("EventsOn"));
  EXPECT_TRUE(lb.Stop());
  EXPECT_TRUE(lb.shutdown_ran_);
}

TEST(LoopbackTest, WrongTokenForeignOriginAndForeignHostAreRefused) {
  Loopback lb;
  std::string wrong = lb.token;
  // Changes one character and keeps the length; the choice between 'a' and 'b' makes sure the
  // result differs from the real token.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  std::string call = R"(c{"name":"Svc.Echo","args":["x"],"callbackID":"a-1"})";
  struct Case {
    std::string name;
    base::HttpHeaders headers;
    std::string path = "/_bridge/call";
    int status;
  };
  // The Origin and Host cases carry the right token, so their 403 comes from that header alone.
  // The cookie case has the right token under a name the server does not accept. "Other port"
  // shows that the port counts as part of the origin.
  std::vector<Case> cases = {
      {"no token", {}, "/_bridge/call", 403},
      {"wrong header token", {{"X-Bridge-Token", wrong}}, "/_bridge/call", 403},
      {"wrong cookie", {{"Cookie", "bridge_token_1=" + lb.token}}, "/_bridge/call", 403},
      {"foreign origin", {{"X-Bridge-Token", lb.token}, {"Origin", "http://evil.example"}}, "/_bridge/call", 403},
      {"other port", {{"X-Bridge-Token", lb.token}, {"Origin", "http://127.0.0.1:1"}}, "/_bridge/call", 403},
      {"null origin", {{"X-Bridge-Token", lb.token}, {"Origin", "null"}}, "/_bridge/call", 403},
      {"foreign host", {{"X-Bridge-Token", lb.token}, {"Host", "rebound.example"}}, "/_bridge/call", 403},
      {"own origin", {{"X-Bridge-Token", lb.token}, {"Origin", lb.origin}}, "/_bridge/call", 200},
      {"no origin, token header", {{"X-Bridge-Token", lb.token}}, "/_bridge/call", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = lb.Do("POST", c.path, call, c.headers);
    EXPECT_EQ(res.status, c.status);
    if (c.status == 403) {
      EXPECT_THAT(res.body, HasSubstr("forbidden"));
    } else {
      EXPECT_EQ(Json::parse(res.body)["result"], "x!");
    }
  }
  // Pages and test routes are behind the same door.
  EXPECT_EQ(lb.Do("GET", "/").status, 403);
  // A wrong token in the address gets 403 rather than the redirect and cookie of a page load.
  EXPECT_EQ(lb.Do("GET", "/?token=" + wrong).status, 403);
  EXPECT_EQ(lb.Do("GET", "/_test/state").status, 403);
  EXPECT_EQ(lb.Do("POST", "/_test/close").status, 403);
  EXPECT_EQ(lb.Do("GET", "/_bridge/events", "", {{"X-Bridge-Token", wrong}}).status, 403);
}

TEST(LoopbackTest, CallsByNameAndNumberAnswerResultsAndErrors) {
  Loopback lb;
  EXPECT_EQ(lb.Call(R"(c{"name":"Svc.Echo","args":["hi"],"callbackID":"Svc.Echo-1"})"),
            Json::parse(R"({"result":"hi!","callbackid":"Svc.Echo-1"})"));
  // Number 0 is the first method bound, so this reaches Echo without its name.
  EXPECT_EQ(lb.Call(R"(c{"id":0,"args":["n"],"callbackID":"0-1"})"),
            Json::parse(R"({"result":"n!","callbackid":"0-1"})"));
  // Fail returns a Status, and its error text becomes the "error" of the answer while the HTTP
  // exchange itself succeeds.
  EXPECT_EQ(lb.Call(R"(c{"id":1,"args":[],"callbackID":"1-1"})"),
            Json::parse(R"({"error":"device 7 not found","callbackid":"1-1"})"));
  EXPECT_EQ(lb.Call(R"(c{"id":16,"args":[],"callbackID":"16-1"})")["error"], "method '16' not registered");
  EXPECT_EQ(lb.Call(R"(c{"name":"Svc.Nope","args":[],"callbackID":"x"})")["error"], "method 'Svc.Nope' not registered");
  EXPECT_EQ(lb.Call("garbage")["error"], "unknown bridge message");
  EXPECT_EQ(lb.Call(R"(r{"op":"openurl","url":"file:///etc/passwd"})")["error"],
            "only http and https addresses can be opened in the browser");
  // The message has no callback id, so the answer carries an empty one.
  EXPECT_EQ(lb.Call(R"(r{"op":"openurl","url":"https://example.com/a"})"),
            Json::parse(R"({"result":null,"callbackid":""})"));
  // Only the https address is listed; the refused file address left no trace.
  EXPECT_EQ(lb.State()["opened_urls"], Json::parse(R"(["https://example.com/a"])"));
}

TEST(LoopbackTest, ABridgeCallOverTheArgumentLimitIsRefusedBeforeItIsDecoded) {
  Loopback lb;
  constexpr size_t kLimit = base::json::kMaxBridgeArgumentBytes;
  // The limit does not count the leading "c", which is why the filler gets one byte extra. With a
  // limit of 100, the head of 29 and the tail of 22 leave 101 - 51 = 50 filler bytes: 101 in all,
  // 100 after the mark.
  const std::string head = R"(c{"name":"Svc.Echo","args":[")";
  const std::string tail = R"("],"callbackID":"e-1"})";
  // The text after the mark is exactly the limit.
  const size_t filler = kLimit + 1 - head.size() - tail.size();
  Json at = lb.Call(head + std::string(filler, 'x') + tail);
  ASSERT_TRUE(at.contains("result")) << at.dump().substr(0, 200);
  // Echo appends "!", hence one character more than was sent.
  EXPECT_EQ(at["result"].get<std::string>().size(), filler + 1);
  // One byte more, and not JSON at all: the size is the answer, not a
  // syntax error, so nothing was decoded.
  Json over = lb.Call(head + std::string(filler, 'x') + tail + "}");
  // The callback id is empty although the message contains "e-1", because the id could only be
  // known by decoding the message.
  EXPECT_EQ(
      over,
      Json({{"error", fmt::format("json: bridge call of {} bytes exceeds the limit of {} bytes", kLimit + 1, kLimit)},
            {"callbackid", ""}}));
  // The server goes on answering.
  EXPECT_EQ(lb.Call(R"(c{"id":0,"args":["n"],"callbackID":"0-1"})")["result"], "n!");
}

TEST(LoopbackTest, EventsEmittedFromAnotherThreadArriveOnTheStream) {
  Loopback lb;
  EventReader events(lb);
  WaitForStreams(lb, 1);
  // The thread is joined at once, so both events have been emitted before the test starts to wait.
  std::thread([&] {
    lb.context->Emit("macro:status-update", Json::parse(R"({"1":{"2":{"status":"running"}}})"));
    lb.context->Emit("auth:logout");
  }).join();
  // Both events come from one thread and keep their order, so seeing the second means the first is
  // already in the text.
  ASSERT_TRUE(events.WaitFor("auth:logout"));
  EXPECT_THAT(events.Text(), HasSubstr("data: {\"name\":\"macro:status-update\",\"data\":{\"1\":{\"2\":{\"status\":"
                                       "\"running\"}}}}\n\n"));
  // An event emitted without data has no "data" key at all, not a null one.
  EXPECT_THAT(events.Text(), HasSubstr("data: {\"name\":\"auth:logout\"}\n\n"));
}

TEST(LoopbackTest, DialogsTakeQueuedAnswersAndRecordWindowOperations) {
  Loopback lb;
  // The five answers are used up in order by the next five dialogs, whether message or file
  // dialogs, so the calls below must keep this sequence.
  auto queued =
      lb.Api("POST", "/_test/dialog-answers",
             R"([{"answer":"No"},{"error":"no display"},{"path":"/tmp/a.png"},{"path":""},{"answer":"Maybe"}])");
  EXPECT_EQ(queued.status, 200);
  MessageDialogOptions quit{"question", "Quit?", "Are you sure you want to quit?", {"Yes", "No"}, "Yes", "No"};
  EXPECT_EQ(*lb.context->MessageDialog(quit), "No");
  auto failed = lb.context->MessageDialog(quit);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "no display");
  OpenFileDialogOptions pick{"Select Image", "/home", {{"Images (*.png;*.jpg)", "*.png;*.jpg"}}};
  EXPECT_EQ(*lb.context->OpenFileDialog(pick), "/tmp/a.png");
  // An empty path is a successful result, distinct from the queued error above.
  EXPECT_EQ(*lb.context->OpenFileDialog(pick), "");
  auto maybe = lb.context->MessageDialog(quit);
  ASSERT_FALSE(maybe);
  EXPECT_EQ(maybe.error().What(), "queued dialog answer 'Maybe' is not one of the buttons");
  // Nothing queued and no page to show it in.
  auto none = lb.context->MessageDialog(quit);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().What(), "no page is connected to show the dialog");
  // The type is checked before a page is looked for: this dialog has no answer and no page either,
  // yet the error names the type.
  auto bad = lb.context->MessageDialog({"nonsense", "t", "m", {}, "", ""});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(), "unknown message dialog type 'nonsense'");

  lb.context->WindowUnminimise();
  lb.context->WindowShow();
  lb.context->WindowSetAlwaysOnTop(true);
  lb.context->WindowSetAlwaysOnTop(false);
  Json state = lb.State();
  EXPECT_EQ(state["window"], Json::parse(R"(["unminimise","show","always_on_top:true","always_on_top:false"])"));
  // Seven dialogs were asked for and six are recorded: five with queued answers and the one that
  // found no page. The unknown type was refused without a record.
  ASSERT_EQ(state["dialogs"].size(), 6u);
  EXPECT_EQ(state["dialogs"][0],
            Json::parse(R"({"type":"question","title":"Quit?","message":"Are you sure you want to quit?",
      "buttons":["Yes","No"],"default_button":"Yes","cancel_button":"No","kind":"message"})"));
  // Entry 2 is the first file dialog, after the two message dialogs answered "No" and "no
  // display".
  EXPECT_EQ(state["dialogs"][2]["filters"][0]["pattern"], "*.png;*.jpg");
}

TEST(LoopbackTest, DialogsShownInThePageAreAnsweredAndUploadedFilesSavedPrivately) {
  Loopback lb;
  EventReader events(lb);
  WaitForStreams(lb, 1);

  // MessageDialog blocks until it is answered, so it runs on another thread while the test plays
  // the page. The button list is empty, and the page is still offered "Yes" and "No", the default
  // and cancel buttons.
  auto answer = std::async(std::launch::async, [&] {
    return lb.context->MessageDialog({"question", "Quit?", "Are you sure you want to quit?", {}, "Yes", "No"});
  });
  ASSERT_TRUE(events.WaitFor("__bridge:dialog"));
  EXPECT_THAT(events.Text(), HasSubstr(R"("id":"1","kind":"message")"));
  EXPECT_THAT(events.Text(), HasSubstr(R"("buttons":["Yes","No"])"));
  // Only the dialog's own buttons are answers; the dialog stays open.
  EXPECT_EQ(lb.Call(R"(r{"op":"dialog","id":"1","answer":"Maybe"})")["error"],
            "'Maybe' is not one of the dialog's buttons");
  lb.Call(R"(r{"op":"dialog","id":"1","answer":"Yes"})");
  EXPECT_EQ(*answer.get(), "Yes");
  // The first answer closed the dialog, so a repeated one finds nothing to answer.
  EXPECT_EQ(lb.Call(R"(r{"op":"dialog","id":"1","answer":"Yes"})")["error"], "no open dialog '1'");
  ASSERT_TRUE(events.WaitFor(R"({"name":"__bridge:dialog-done","data":{"id":"1"}})"));

  // Closing the page's dialog picks the cancel button.
  auto closed = std::async(std::launch::async,
                           [&] { return lb.context->MessageDialog({"question", "Quit?", "Sure?", {}, "Yes", "No"}); });
  // Dialogs are numbered from 1 within the window. The stream text still holds dialog 1, so the
  // wait looks for the new id and not just for the event name.
  ASSERT_TRUE(events.WaitFor(R"("id":"2")"));
  lb.Call(R"(r{"op":"dialog","id":"2","cancelled":true})");
  EXPECT_EQ(*closed.get(), "No");

  auto file = std::async(std::launch::async, [&] { return lb.context->OpenFileDialog({"Select Image", "", {}}); });
  ASSERT_TRUE(events.WaitFor(R"("id":"3","kind":"file")"));
  // The name decodes to "../../evil/cat.png", of which only "cat.png" may survive. The explicit
  // length of 8 is needed because the content has a zero byte, where a plain literal would end
  // after "PNG".
  auto up = lb.Api("POST", "/_bridge/upload?dialog=3&name=..%2F..%2Fevil%2Fcat.png", std::string("PNG\0data", 8));
  EXPECT_EQ(up.status, 200);
  auto path = file.get();
  ASSERT_TRUE(path);
  EXPECT_THAT(*path, ::testing::EndsWith("/cat.png"));
  EXPECT_EQ(base::testing::ReadFile(*path), std::string("PNG\0data", 8));
  struct stat st{};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The folder that holds the upload is closed to other users as well.
  ASSERT_EQ(::stat(path->substr(0, path->rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An upload for no open dialog is refused.
  EXPECT_EQ(lb.Api("POST", "/_bridge/upload?dialog=3&name=x", "x").status, 404);

  std::string saved = *path;
  // The reader still has its stream open here, so this also shows that a listening page does not
  // keep the window from ending.
  EXPECT_TRUE(lb.Stop());
  // The uploads go with the window.
  EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST(LoopbackTest, CloseRequestsAskTheBeforeCloseHook) {
  std::atomic<int> asked{0};
  Loopback lb([&](WindowOptions& o) {
    // Returning true keeps the window open. "No" gives true and the close is refused, "Yes" gives
    // false and it goes ahead; a dialog that fails also lets the window close.
    o.on_before_close = [&](UiContext& c) {
      ++asked;
      auto answer =
          c.MessageDialog({"question", "Quit?", "Are you sure you want to quit?", {"Yes", "No"}, "Yes", "No"});
      if (!answer) return false;
      return *answer != "Yes";
    };
  });
  lb.Api("POST", "/_test/dialog-answers", R"([{"answer":"No"},{"answer":"Yes"}])");
  EXPECT_EQ(Json::parse(lb.Api("POST", "/_test/close").body), Json::parse(R"({"closed":false})"));
  EXPECT_EQ(Json::parse(lb.Api("POST", "/_test/close").body), Json::parse(R"({"closed":true})"));
  // The second close request has already ended the window, so the thread is only joined, without
  // Quit.
  lb.Join();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(lb.shutdown_ran_);
  // A context kept after the window closed answers as closed.
  auto late = lb.context->MessageDialog({"info", "t", "m", {}, "", ""});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().What(), "the window is closed");
  // Emit returns nothing to check; the point is that calling it on a closed window does no harm to
  // the process.
  lb.context->Emit("late");
}

TEST(LoopbackTest, TheAddressGoesIntoAPrivateFileOfTheFolderNamedAndLeavesWithTheWindow) {
  base::testing::TempDir dir;
  // Set before the window starts, because the address file is written during startup.
  base::testing::ScopedEnv env(kLoopbackAddressDirVariable, dir.path());
  // The file is named after the process, so process 1234 writes "1234.address" and several
  // processes can share the folder.
  const std::string file = dir / (std::to_string(::getpid()) + ".address");
  Loopback lb;
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, lb.address + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Exactly one entry means that no temporary file was left beside the address file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_TRUE(lb.Stop());
  EXPECT_FALSE(std::filesystem::exists(file));

  // A file already there (another's, or a link planted) is never written
  // through: the window does not start.
  std::filesystem::create_symlink(dir / "elsewhere", file);
  // Run is called directly because it is expected to fail and return. The Loopback constructor
  // would wait for an address that is never announced.
  Bridge bridge;
  WindowOptions options;
  options.transport = Transport::kLoopback;
  options.files = {{"index.html", kIndex}};
  bool ready = false;
  options.on_loopback_ready = [&](const std::string&) { ready = true; };
  auto ran = webview::Run(options, bridge);
  ASSERT_FALSE(ran);
  EXPECT_THAT(ran.error().What(), HasSubstr("cannot write the loopback address file " + file));
  EXPECT_FALSE(ready);
  // Writing through the link would have created its target.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

TEST(SingleInstanceTest, ASecondLaunchHandsItsArgumentsToTheFirst) {
  base::testing::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  base::testing::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  // Declared before `first`, so it outlives the window whose hook fulfils it. A promise takes one
  // value, which fits the single launch handed over.
  std::promise<SecondInstance> handed;
  Loopback first([&](WindowOptions& o) {
    o.single_instance_id = "8f0c3c1e-5b7a-4d4e-9a57-2f1d0c6b9e11";
    o.on_second_instance = [&](const SecondInstance& s) { handed.set_value(s); };
  });
  struct stat st{};
  // The socket in the runtime folder takes its name from the id, and only its owner may connect.
  ASSERT_EQ(::stat((runtime / "8f0c3c1e-5b7a-4d4e-9a57-2f1d0c6b9e11.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Bridge bridge;
  WindowOptions second;
  second.transport = Transport::kLoopback;
  second.files = {{"index.html", kIndex}};
  second.single_instance_id = "8f0c3c1e-5b7a-4d4e-9a57-2f1d0c6b9e11";
  second.launch_args = std::vector<std::string>{"--config-token", "a b\"c"};
  bool opened = false;
  second.on_loopback_ready = [&](const std::string&) { opened = true; };
  // This launch finds the first window running, passes its arguments on and returns without
  // opening a window, so it needs no thread. The handover is reported as an error with a fixed
  // text, which callers can tell from a real failure.
  auto status = webview::Run(second, bridge);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().What(), kSecondInstanceHandedOver);
  EXPECT_FALSE(opened);
  SecondInstance got = handed.get_future().get();
  // The space and the quote arrive unchanged and the list still has two entries, so arguments are
  // neither split nor joined on the way.
  EXPECT_EQ(got.args, (std::vector<std::string>{"--config-token", "a b\"c"}));
  // Both launches run in this one process, so the directory handed over equals the test's own.
  EXPECT_EQ(got.working_directory, std::filesystem::current_path().string());

  EXPECT_TRUE(first.Stop());
  // With the first gone, the next launch holds the lock itself.
  Loopback third([&](WindowOptions& o) { o.single_instance_id = "8f0c3c1e-5b7a-4d4e-9a57-2f1d0c6b9e11"; });
  EXPECT_TRUE(third.Stop());
}

TEST(SingleInstanceTest, BadIdsAndMissingFilesAreRefused) {
  Bridge bridge;
  WindowOptions o;
  o.transport = Transport::kLoopback;
  o.files = {{"index.html", kIndex}};
  // The id becomes part of a file name, so one that contains path parts is refused.
  o.single_instance_id = "../x";
  auto bad = webview::Run(o, bridge);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(), "webview: single-instance lock: invalid single-instance id '../x'");
  // The id is still the bad one, yet the error is now about the files: the index page is checked
  // before the lock is tried.
  o.files = {};
  auto none = webview::Run(o, bridge);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().What(), "webview: the UI files have no index.html");
}

}  // namespace
}  // namespace webview
