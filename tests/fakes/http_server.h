// A loopback HTTP server for tests: listens on 127.0.0.1 on a free port in
// a thread of its own, records every request, and serves the routes a test
// registers, including ready-made misbehaviours (flaky, truncated, slow,
// redirect loops). The destructor stops it and joins every thread, so no
// server outlives its test; slow routes end their waits at once then.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tests/fakes/tls_cert.h"

namespace fakes {

struct RecordedPart {
  std::string name;
  std::string file_name;  // empty for a plain field
  std::string content_type;
  std::string content;
};

// What httplib parsed: it reads no body of a GET or HEAD request (their
// Content-Length header still shows what was sent) and drops headers whose
// value is empty.
struct RecordedRequest {
  std::string method;
  std::string path;                                          // without the query
  std::string query;                                         // raw, without "?"; empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name
  std::string body;                                          // empty for multipart bodies: see parts
  std::vector<RecordedPart> parts;                           // multipart/form-data, sorted by name

  // The first value of header `name` in any letter case; empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  const RecordedPart* Part(std::string_view name) const;
};

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Binds 127.0.0.1 on a free port and serves until destroyed.
  static base::Result<std::unique_ptr<HttpServer>> Start();
  // The same over HTTPS with `cert`.
  static base::Result<std::unique_ptr<HttpServer>> StartTls(const TlsCert& cert);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" + path ("https://" for a TLS server).
  std::string Url(std::string_view path) const;

  // Serves `path` (exact, query ignored) for `method` ("*": any method);
  // replaces an earlier route of the same method and path. Unrouted
  // requests get 404.
  void Route(std::string method, std::string path, Handler handler);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  size_t RequestCount(std::string_view path) const;

  // Ends at once when the server stops; false then. For slow handlers.
  bool Sleep(std::chrono::milliseconds delay) const;

  // Ready-made routes, each for any method.
  // `status` with `body`. A 200 honours a single "Range" (206).
  void Serve(std::string path, int status, std::string body, std::string content_type = kBinary);
  // `failures` answers of `fail_status`, then 200 with `body` for good.
  void Flaky(std::string path, int failures, std::string body, int fail_status = 500);
  // Announces `declared_length` bytes, sends `body` (shorter), then closes.
  void Truncated(std::string path, std::string body, size_t declared_length);
  // Waits `delay` before answering at all.
  void SlowHeaders(std::string path, std::chrono::milliseconds delay, std::string body);
  // Headers (with the full length) at once; then `body` in pieces of
  // `piece` bytes (0: all of it), each after waiting `delay`.
  void SlowBody(std::string path, std::chrono::milliseconds delay, std::string body, size_t piece = 0);
  // `body` with chunked transfer coding (no length), in pieces of `piece` bytes.
  void Chunked(std::string path, std::string body, size_t piece);
  // `body` gzip-compressed, "Content-Encoding: gzip".
  void Gzip(std::string path, std::string body);
  // `location` as a redirect with `status`.
  void Redirect(std::string path, std::string location, int status = 302);
  // path -> path?hop=1 -> ... -> path?hop=hops, which answers 200 with `body`.
  void RedirectChain(std::string path, int hops, std::string body);
  // Redirects to its own address (query included) for ever.
  void RedirectLoop(std::string path);
  // 200 with a JSON object: "method", "path", "query", "headers" (name to
  // value, names in lower case) and "body".
  void Echo(std::string path);

  static constexpr const char* kBinary = "application/octet-stream";

 private:
  explicit HttpServer(std::unique_ptr<httplib::Server> server, std::string scheme)
      : server_(std::move(server)), scheme_(std::move(scheme)) {}
  static base::Result<std::unique_ptr<HttpServer>> Run(std::unique_ptr<HttpServer> s);
  void Dispatch(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
  base::Context stop_ = base::Context::Background().WithCancel();

  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;  // (method, path)
  std::vector<RecordedRequest> requests_;
};

}  // namespace fakes
