#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/strings.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "base/testing/stop_after.h"
#include "tests/fakes/http_server.h"

namespace base {
namespace {

using std::chrono::milliseconds;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A loopback port that refuses connections: bound (so no other test can
// take it) but never listening.
class DeadPort {
 public:
  DeadPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~DeadPort() { close(fd_); }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

using base::testing::ScopedEnv;
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fakes::HttpServer::Start();
    ASSERT_TRUE(started) << started.error().What();
    server_ = std::move(*started);
  }

  HttpRequest Get(std::string_view path) const {
    HttpRequest req;
    req.url = server_->Url(path);
    return req;
  }

  std::unique_ptr<fakes::HttpServer> server_;
};

TEST_F(HttpTest, GetReturnsStatusAndBody) {
  server_->Serve("/hello", 200, "hello, world");
  auto res = HttpDo(Get("/hello"));
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->status_text, "200 OK");
  EXPECT_EQ(res->body, "hello, world");
  EXPECT_EQ(res->Header("content-length"), "12");
  ASSERT_EQ(server_->RequestCount("/hello"), 1u);
  EXPECT_EQ(server_->Requests()[0].method, "GET");
}

TEST_F(HttpTest, SendsHeadersInOrderAndReadsResponseHeadersInAnyCase) {
  server_->Route("GET", "/h", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Reply", "yes");
    res.set_content("", fakes::HttpServer::kBinary);
  });
  HttpRequest req = Get("/h?page=2&name=a%20b");
  req.headers = {{"Authorization", "Bearer "}, {"User-Agent", "Vorsk/1.0.9/windows"}};
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->Header("x-reply"), "yes");
  EXPECT_EQ(res->Header("X-REPLY"), "yes");
  EXPECT_FALSE(res->HasHeader("X-Missing"));

  fakes::RecordedRequest got = server_->Requests().at(0);
  EXPECT_EQ(got.query, "page=2&name=a%20b");
  // The bearer token is sent even when empty.
  EXPECT_EQ(got.Header("Authorization"), "Bearer");
  EXPECT_EQ(got.Header("User-Agent"), "Vorsk/1.0.9/windows");
  EXPECT_FALSE(got.HasHeader("Expect"));
}

TEST_F(HttpTest, SendsBodiesWithEveryMethod) {
  server_->Echo("/echo");
  struct Case {
    const char* method;
    const char* body;
    const char* content_type;  // null: none given
  };
  const Case cases[] = {
      {"POST", R"({"email":"a@b.c"})", "application/json"},
      {"GET", "null", "application/json"},  // the REST client's body for GET
      {"DELETE", "null", "application/json"},
      {"PUT", "x=1", "application/x-www-form-urlencoded"},
      {"PATCH", "raw", nullptr},
      {"POST", "", nullptr},
  };
  for (const Case& c : cases) {
    HttpRequest req = Get("/echo");
    req.method = c.method;
    req.body = c.body;
    if (c.content_type != nullptr) req.headers = {{"Content-Type", c.content_type}};
    auto res = HttpDo(req);
    ASSERT_TRUE(res) << c.method << ": " << res.error().What();
    EXPECT_EQ(res->status, 200);
    fakes::RecordedRequest got = server_->Requests().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(std::string_view(c.body).size())) << c.method;
    // httplib reads no body of a GET.
    if (got.method != "GET") {
      EXPECT_EQ(got.body, c.body) << c.method;
    }
    // No content type of libcurl's own choosing.
    EXPECT_EQ(got.Header("Content-Type"), c.content_type != nullptr ? c.content_type : "") << c.method;
    EXPECT_THAT(res->body, HasSubstr(std::string("\"method\":\"") + c.method + "\""));
  }
}

TEST_F(HttpTest, MultipartUploadArrivesWithNamesFileNameAndType) {
  server_->Serve("/api/users/images", 201, R"({"id":7})", "application/json");
  std::string png("\x89PNG\r\n\x1a\n\0\0\x01", 11);
  HttpRequest req = Get("/api/users/images");
  req.method = "POST";
  // The REST client's JSON content type must give way to the form's.
  req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}};
  req.form.emplace().AddFile("image", "shot.png", "application/octet-stream", png).AddField("name", "My template");
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"id":7})");

  fakes::RecordedRequest got = server_->Requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_THAT(got.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
  EXPECT_EQ(got.Header("Authorization"), "Bearer tok");
  const fakes::RecordedPart* image = got.Part("image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->file_name, "shot.png");
  EXPECT_EQ(image->content_type, "application/octet-stream");
  EXPECT_EQ(image->content, png);
  const fakes::RecordedPart* name = got.Part("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->file_name, "");
  EXPECT_EQ(name->content, "My template");
}

TEST_F(HttpTest, NonSuccessStatusesAreResponses) {
  for (int status : {201, 204, 400, 401, 404, 500, 503}) {
    std::string path = "/status" + std::to_string(status);
    std::string body = status == 204 ? "" : R"({"message":"m"})";
    server_->Serve(path, status, body);
    auto res = HttpDo(Get(path));
    ASSERT_TRUE(res) << status << ": " << res.error().What();
    EXPECT_EQ(res->status, status);
    EXPECT_EQ(res->body, body);
  }
}

TEST_F(HttpTest, HeadReportsLengthWithoutBody) {
  server_->Serve("/file", 200, std::string(5000, 'x'));
  HttpRequest req = Get("/file");
  req.method = "HEAD";
  req.max_response_bytes = 10;  // a HEAD answer's length is no body
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->Header("Content-Length"), "5000");
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(server_->Requests().at(0).method, "HEAD");
}

TEST_F(HttpTest, FollowsRedirectsUpToTheLimit) {
  server_->RedirectChain("/chain3", 3, "arrived");
  server_->RedirectChain("/chain10", 10, "arrived");
  server_->RedirectChain("/chain11", 11, "arrived");
  struct Case {
    const char* path;
    int max_redirects;
    bool follow;
    int want_status;   // 0: an error
    const char* want;  // the body, or a part of the error
  };
  const Case cases[] = {
      {"/chain3", 10, true, 200, "arrived"},
      {"/chain10", 10, true, 200, "arrived"},
      {"/chain11", 10, true, 0, "stopped after 10 redirects"},
      {"/chain3", 2, true, 0, "stopped after 2 redirects"},
      {"/chain3", 10, false, 302, ""},
  };
  for (const Case& c : cases) {
    HttpRequest req = Get(c.path);
    req.max_redirects = c.max_redirects;
    req.follow_redirects = c.follow;
    auto res = HttpDo(req);
    if (c.want_status == 0) {
      ASSERT_FALSE(res) << c.path;
      EXPECT_EQ(res.error().What(), fmt::format("GET {}: {}", server_->Url(c.path), c.want));
      continue;
    }
    ASSERT_TRUE(res) << c.path << ": " << res.error().What();
    EXPECT_EQ(res->status, c.want_status) << c.path;
    EXPECT_EQ(res->body, c.want) << c.path;
    if (!c.follow) {
      EXPECT_EQ(res->Header("Location"), std::string(c.path) + "?hop=1");
    }
  }
}

TEST_F(HttpTest, HttpsOnlyRefusesAPlainAddress) {
  HttpRequest req = Get("/plain");
  req.https_only = true;
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "GET " + server_->Url("/plain") + ": unsupported scheme: only https is allowed");
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(HttpTest, RefusesRedirectToFileScheme) {
  server_->Redirect("/evil", "file:///etc/passwd");
  auto res = HttpDo(Get("/evil"));
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "GET " + server_->Url("/evil") + ": redirect refused: only http and https are allowed");

  HttpRequest direct;
  direct.url = "file:///etc/passwd";
  auto res2 = HttpDo(direct);
  ASSERT_FALSE(res2);
  EXPECT_THAT(res2.error().What(), HasSubstr("only http and https are allowed"));
}

TEST_F(HttpTest, IgnoresProxyEnvironment) {
  DeadPort dead_port;
  std::string dead = "http://127.0.0.1:" + std::to_string(dead_port.port());
  ScopedEnv a("http_proxy", dead), b("HTTP_PROXY", dead), c("ALL_PROXY", dead), d("all_proxy", dead),
      e("https_proxy", dead), f("NO_PROXY", ""), g("no_proxy", "");
  server_->Serve("/direct", 200, "direct");
  auto res = HttpDo(Get("/direct"));
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->body, "direct");
}

TEST_F(HttpTest, HeaderTimeoutFiresOnSlowHeaders) {
  server_->SlowHeaders("/slow", milliseconds(5000), "late");
  HttpRequest req = Get("/slow");
  req.header_timeout = milliseconds(150);
  auto start = Clock::now();
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "GET " + server_->Url("/slow") + ": timed out after 150ms awaiting response headers");
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

TEST_F(HttpTest, HeaderTimeoutIgnoresSlowBodyAfterHeaders) {
  server_->SlowBody("/trickle", milliseconds(100), "abcdef", 2);
  HttpRequest req = Get("/trickle");
  req.header_timeout = milliseconds(150);
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->body, "abcdef");
}

TEST_F(HttpTest, HeaderTimeoutRestartsOnEveryRedirectHop) {
  // Two hops of 100 ms each stay within 150 ms per hop, not in total.
  server_->Route("*", "/hop1", [&](const httplib::Request&, httplib::Response& res) {
    if (!server_->Sleep(milliseconds(100))) return;
    res.set_redirect("/hop2");
  });
  server_->SlowHeaders("/hop2", milliseconds(100), "done");
  HttpRequest req = Get("/hop1");
  req.header_timeout = milliseconds(150);
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->body, "done");
}

TEST_F(HttpTest, WholeRequestTimeoutFiresOnSlowBody) {
  server_->SlowBody("/slowbody", milliseconds(5000), "body");
  HttpRequest req = Get("/slowbody");
  req.timeout = milliseconds(200);
  auto start = Clock::now();
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "GET " + server_->Url("/slowbody") + ": request timed out after 200ms");
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

TEST_F(HttpTest, StallTimeoutFiresWhenThePeerGoesSilent) {
  server_->SlowHeaders("/silent", milliseconds(5000), "late");
  server_->SlowBody("/stops", milliseconds(5000), "body");
  for (const char* path : {"/silent", "/stops"}) {
    HttpRequest req = Get(path);
    req.stall_timeout = milliseconds(150);
    auto res = HttpDo(req);
    ASSERT_FALSE(res) << path;
    EXPECT_EQ(res.error().What(), "GET " + server_->Url(path) + ": transfer stalled: no data moved for 150ms");
  }
}

TEST_F(HttpTest, StallTimeoutSparesASteadyTrickle) {
  // Each piece comes well within the limit, the whole body well after it.
  server_->SlowBody("/trickle", milliseconds(60), "abcdefgh", 1);
  HttpRequest req = Get("/trickle");
  req.stall_timeout = milliseconds(300);
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->body, "abcdefgh");
}

TEST_F(HttpTest, ConnectTimeoutFiresWhenNoConnectionIsAccepted) {
  // A listener whose accept queue is full drops further SYNs.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(milliseconds(100));

  HttpRequest req;
  req.url = fmt::format("http://127.0.0.1:{}/x", ntohs(addr.sin_port));
  req.connect_timeout = milliseconds(200);
  auto start = Clock::now();
  auto res = HttpDo(req);
  auto elapsed = Clock::now() - start;
  for (int fd : fillers) close(fd);
  close(listener);
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().What(), StartsWith("GET " + req.url + ": "));
  // Our own connect timer or libcurl's, whichever notices first: "Connection
  // timeout after 200 ms", "Connection timed out after ...", "Timeout was reached".
  EXPECT_THAT(base::LowerAscii(res.error().What()), AnyOf(HasSubstr("timeout"), HasSubstr("timed out")));
  EXPECT_LT(elapsed, milliseconds(2000));
}

TEST_F(HttpTest, DecodesGzipBody) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  server_->Gzip("/gz", text);
  auto res = HttpDo(Get("/gz"));
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->Header("Content-Encoding"), "gzip");
  EXPECT_EQ(res->body, text);
  EXPECT_THAT(server_->Requests().at(0).Header("Accept-Encoding"), HasSubstr("gzip"));
}

TEST_F(HttpTest, CapsResponseSize) {
  std::string body(1000, 'b');
  server_->Serve("/sized", 200, body);
  server_->Chunked("/chunked", body, 100);
  server_->Gzip("/gzipped", body);  // small on the wire, large decoded
  struct Case {
    const char* path;
    uint64_t cap;
    bool ok;
  };
  const Case cases[] = {
      {"/sized", 1000, true},   {"/sized", 999, false},   {"/chunked", 1000, true},
      {"/chunked", 999, false}, {"/gzipped", 999, false}, {"/gzipped", 0, true},
  };
  for (const Case& c : cases) {
    HttpRequest req = Get(c.path);
    req.max_response_bytes = c.cap;
    auto res = HttpDo(req);
    if (c.ok) {
      ASSERT_TRUE(res) << c.path << ": " << res.error().What();
      EXPECT_EQ(res->body, body);
      continue;
    }
    ASSERT_FALSE(res) << c.path;
    EXPECT_EQ(res.error().What(),
              fmt::format("GET {}: response too large: more than {} bytes", server_->Url(c.path), c.cap));
  }
}

TEST_F(HttpTest, AnnouncedLengthOverCapFailsBeforeAnyBodyIsDelivered) {
  server_->Serve("/big", 200, std::string(4096, 'z'));
  HttpRequest req = Get("/big");
  req.max_response_bytes = 100;
  int pieces = 0;
  bool head_seen = false;
  req.on_response = [&](const HttpResponse&) {
    head_seen = true;
    return Ok();
  };
  req.sink = [&](std::string_view) {
    ++pieces;
    return Ok();
  };
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().What(), HasSubstr("response too large: more than 100 bytes"));
  EXPECT_FALSE(head_seen);
  EXPECT_EQ(pieces, 0);
}

TEST_F(HttpTest, CancelledContextEndsTheRequestPromptly) {
  server_->SlowHeaders("/hang", milliseconds(10000), "never");
  HttpRequest req = Get("/hang");
  Context ctx = Context::Background().WithCancel();
  req.ctx = ctx;
  testing::StopAfter(ctx, milliseconds(100));
  auto start = Clock::now();
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "context canceled");
  EXPECT_TRUE(res.error().Is(ErrorKind::kCanceled));
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

TEST_F(HttpTest, EndedContextSendsNothing) {
  server_->Serve("/never", 200, "x");
  HttpRequest req = Get("/never");
  req.ctx = Context::Background().WithTimeout(std::chrono::nanoseconds(0));
  std::this_thread::sleep_for(milliseconds(5));
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "context deadline exceeded");
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(HttpTest, NoErrorShowsQueryOrUserInfo) {
  server_->RedirectLoop("/loop");
  DeadPort dead_port;
  int dead = dead_port.port();
  const std::string urls[] = {
      fmt::format("http://127.0.0.1:{}/asset.png?X-Amz-Signature=secret&X-Amz-Credential=cred", dead),
      fmt::format("http://admin:hunter2@127.0.0.1:{}/x?X-Amz-Signature=secret#frag", dead),
      server_->Url("/loop?X-Amz-Signature=secret"),
      "http://127.0.0.1:" + std::to_string(dead) + "/%zz?X-Amz-Signature=secret",
      "http://exa mple.invalid/x?X-Amz-Signature=secret",
  };
  for (const std::string& url : urls) {
    HttpRequest req;
    req.url = url;
    auto res = HttpDo(req);
    ASSERT_FALSE(res) << url;
    const std::string& text = res.error().What();
    EXPECT_THAT(text, StartsWith("GET " + RedactUrl(url) + ": ")) << text;
    for (const char* secret : {"secret", "X-Amz", "cred", "hunter2", "admin", "frag"}) {
      EXPECT_THAT(text, Not(HasSubstr(secret))) << text;
    }
  }
}

TEST_F(HttpTest, StreamsRangedDownloadToFileWithProgress) {
  std::string content;
  for (int i = 0; i < 50000; ++i) content += static_cast<char>('a' + i % 26);
  server_->Serve("/blob", 200, content);

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("http_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "blob.download";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);

  HttpRequest req = Get("/blob");
  req.range = ByteRange{1000, 30999};
  int head_status = 0;
  std::string head_range;
  req.on_response = [&](const HttpResponse& head) {
    head_status = head.status;
    head_range = head.Header("Content-Range");
    EXPECT_TRUE(head.body.empty());
    return Ok();
  };
  req.sink = FdSink(fd);
  std::vector<HttpProgress> progress;
  req.on_progress = [&](const HttpProgress& p) { progress.push_back(p); };
  auto res = HttpDo(req);
  close(fd);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(head_status, 206);
  EXPECT_EQ(head_range, "bytes 1000-30999/50000");
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(server_->Requests().at(0).Header("Range"), "bytes=1000-30999");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().received, 30000u);
  EXPECT_EQ(progress.back().total, 30000u);

  EXPECT_EQ(testing::ReadFile(file), content.substr(1000, 30000));
  std::filesystem::remove_all(dir);
}

TEST_F(HttpTest, CallbackErrorsAbortAndReturnUnchanged) {
  server_->Serve("/missing", 404, "no such asset");
  server_->Serve("/data", 200, "data");
  HttpRequest req = Get("/missing");
  int pieces = 0;
  req.sink = [&](std::string_view) {
    ++pieces;
    return Ok();
  };
  req.on_response = [](const HttpResponse& head) -> Status {
    if (head.status != 200) return Fail(Errorf("bad status code: {}", head.status));
    return Ok();
  };
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().What(), "bad status code: 404");
  EXPECT_EQ(pieces, 0);

  HttpRequest write_fails = Get("/data");
  write_fails.sink = [](std::string_view) -> Status { return Fail("disk full"); };
  auto res2 = HttpDo(write_fails);
  ASSERT_FALSE(res2);
  EXPECT_EQ(res2.error().What(), "disk full");

  // An empty body still meets the head check.
  server_->Serve("/empty404", 404, "");
  HttpRequest empty = req;
  empty.url = server_->Url("/empty404");
  auto res3 = HttpDo(empty);
  ASSERT_FALSE(res3);
  EXPECT_EQ(res3.error().What(), "bad status code: 404");
}

TEST_F(HttpTest, TruncatedBodyIsAnError) {
  server_->Truncated("/cut", std::string(40, 'c'), 100);
  auto res = HttpDo(Get("/cut"));
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().What(), StartsWith("GET " + server_->Url("/cut") + ": "));
  EXPECT_THAT(res.error().What(), HasSubstr("60 bytes remaining"));
}

TEST_F(HttpTest, FlakyRouteFailsThenSucceeds) {
  server_->Flaky("/flaky", 2, "finally");
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) {
    auto res = HttpDo(Get("/flaky"));
    ASSERT_TRUE(res) << res.error().What();
    statuses.push_back(res->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{500, 500, 200}));
}

TEST_F(HttpTest, KeepAliveOffClosesTheConnection) {
  server_->Serve("/once", 200, "x");
  HttpRequest req = Get("/once");
  req.keep_alive = false;
  auto res = HttpDo(req);
  ASSERT_TRUE(res) << res.error().What();
  EXPECT_EQ(server_->Requests().at(0).Header("Connection"), "close");
}

TEST_F(HttpTest, RefusesHeaderValuesWithLineBreaks) {
  server_->Serve("/x", 200, "x");
  HttpRequest req = Get("/x");
  req.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().What(), HasSubstr("invalid header field"));
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(HttpTest, ConnectionRefusedNamesTheRequest) {
  DeadPort dead;
  std::string url = fmt::format("http://127.0.0.1:{}/x", dead.port());
  HttpRequest req;
  req.method = "POST";
  req.url = url;
  auto res = HttpDo(req);
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().What(), StartsWith("POST " + url + ": "));
  EXPECT_THAT(res.error().What(), HasSubstr("onnect"));
}

TEST_F(HttpTest, ServesManyThreadsAtOnce) {
  server_->Serve("/par", 200, "parallel");
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        auto res = HttpDo(Get("/par"));
        if (res && res->body == "parallel") ok.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
}

TEST(HttpTlsTest, VerifiesCertificatesAndTrustsTheGivenCaFile) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("http_tls_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto cert = fakes::WriteSelfSignedCert(dir.string());
  ASSERT_TRUE(cert) << cert.error().What();
  auto server = fakes::HttpServer::StartTls(*cert);
  ASSERT_TRUE(server) << server.error().What();
  (*server)->Serve("/secure", 200, "over tls");

  HttpRequest req;
  req.url = (*server)->Url("/secure?token=t0ps3cret");
  auto untrusted = HttpDo(req);
  ASSERT_FALSE(untrusted);
  EXPECT_THAT(untrusted.error().What(), StartsWith("GET " + (*server)->Url("/secure") + ": "));
  EXPECT_THAT(untrusted.error().What(), HasSubstr("certificate"));
  EXPECT_THAT(untrusted.error().What(), Not(HasSubstr("t0ps3cret")));

  req.ca_file = cert->cert_file;
  auto trusted = HttpDo(req);
  ASSERT_TRUE(trusted) << trusted.error().What();
  EXPECT_EQ(trusted->body, "over tls");
  server->reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace base
