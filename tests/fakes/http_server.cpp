/*
 * Feeds requests from catch-all httplib routes into Dispatch, which logs them and picks a handler
 * by method and exact path from a map that tests may change while the server runs. Start and
 * StartTls differ in the httplib server they build; Run then binds the port, starts the accept
 * thread and waits until it is up. The ready-made routes are handlers registered through Route
 * under "*", so a route for a specific method on the same path wins over them. mu_ guards the map
 * and the log but is not held while a handler runs. Cancelling stop_ wakes waiting handlers at
 * shutdown.
 */
#include "tests/fakes/http_server.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/format.h"

namespace fakes {

namespace {

// The size check comes first because std::equal is given no end for b. The casts matter since
// std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// httplib adds the peer's addresses to the request headers; they were never sent.
bool IsPseudoHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Copies everything, so the record stays valid after httplib drops the request.
RecordedRequest Record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  // Cut from the raw target to keep the query undecoded: "/a?x=%20" gives "x=%20".
  size_t mark = req.target.find('?');
  if (mark != std::string::npos) r.query = req.target.substr(mark + 1);
  for (const auto& [name, value] : req.headers) {
    if (!IsPseudoHeader(name)) r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  for (const auto& [name, file] : req.files) {
    r.parts.push_back(RecordedPart{file.name, file.filename, file.content_type, file.content});
  }
  return r;
}

// Returns an empty string on failure; a successful result is never empty, as even empty input
// yields a gzip header and trailer.
std::string GzipCompress(std::string_view data) {
  z_stream z{};
  // 16 + 15: a gzip wrapper around a full-window deflate stream.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // With room for deflateBound's worst case, a single Z_FINISH call can complete the stream, so
  // any result but Z_STREAM_END counts as failure.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  // zlib's next_in is not const by default, but deflate only reads from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  return out;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

// The pointer leads into this record's parts. Requests() returns copies, so keep the copy in a
// variable for as long as the part is used.
const RecordedPart* RecordedRequest::Part(std::string_view name) const {
  for (const RecordedPart& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

base::Result<std::unique_ptr<HttpServer>> HttpServer::Start() {
  return Run(std::unique_ptr<HttpServer>(new HttpServer(std::make_unique<httplib::Server>(), "http")));
}

base::Result<std::unique_ptr<HttpServer>> HttpServer::StartTls(const TlsCert& cert) {
  auto server = std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
  if (!server->is_valid()) return base::Fail("fake HTTPS server: cannot load " + cert.cert_file);
  return Run(std::unique_ptr<HttpServer>(new HttpServer(std::move(server), "https")));
}

base::Result<std::unique_ptr<HttpServer>> HttpServer::Run(std::unique_ptr<HttpServer> s) {
  // The lambdas hold the raw pointer because s is moved out to the caller; the heap object itself
  // stays where it is, and the destructor joins the thread before it goes.
  HttpServer* self = s.get();
  auto dispatch = [self](const httplib::Request& req, httplib::Response& res) { self->Dispatch(req, res); };
  // httplib answers HEAD through the GET routes.
  s->server_->Get(".*", dispatch)
      .Post(".*", dispatch)
      .Put(".*", dispatch)
      .Patch(".*", dispatch)
      .Delete(".*", dispatch)
      .Options(".*", dispatch);
  // Binding before the thread starts means port_ is final, and failure is known, before anyone can
  // call Url.
  s->port_ = s->server_->bind_to_any_port("127.0.0.1");
  if (s->port_ <= 0) return base::Fail("fake HTTP server: failed to bind a port on 127.0.0.1");
  s->thread_ = std::thread([self] { self->server_->listen_after_bind(); });
  // stop() before the accept loop runs would be lost, and the join would hang.
  while (!s->server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s;
}

// Cancel goes first: httplib waits for its running handlers when it stops listening, so the join
// would otherwise last as long as the slowest delay. thread_ is not joinable when Run failed to
// bind.
HttpServer::~HttpServer() {
  stop_.Cancel();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpServer::Url(std::string_view path) const {
  return fmt::format("{}://127.0.0.1:{}{}", scheme_, port_, path);
}

void HttpServer::Route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mu_);
  routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

// Returns a copy, so a test can walk through it while further requests are logged.
std::vector<RecordedRequest> HttpServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t HttpServer::RequestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

// Compares paths without their query: "/a?x=1" counts for "/a".
size_t HttpServer::RequestCount(std::string_view path) const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

bool HttpServer::Sleep(std::chrono::milliseconds delay) const { return stop_.WaitFor(delay); }

void HttpServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    // Logged before the lookup, so requests answered 404 count too, and a client holding its
    // answer will find its request in the log.
    requests_.push_back(Record(req));
    // Tried from specific to general: a HEAD request looks for "HEAD", then "GET", then "*".
    std::vector<std::string> methods = {req.method};
    if (req.method == "HEAD") methods.emplace_back("GET");
    methods.emplace_back("*");
    for (const std::string& m : methods) {
      auto it = routes_.find({m, req.path});
      if (it == routes_.end()) continue;
      // Copied so it can run after the lock is released. A slow handler then holds up no other
      // request, and a handler may call Route or Requests without deadlock.
      handler = it->second;
      break;
    }
  }
  if (!handler) {
    res.status = 404;
    res.set_content("not found", kBinary);
    return;
  }
  handler(req, res);
}

void HttpServer::Serve(std::string path, int status, std::string body, std::string content_type) {
  Route("*", std::move(path),
        [status, body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                                 httplib::Response& res) {
          // Left unset, httplib answers 206 with the requested range.
          if (status != 200) res.status = status;
          res.set_content(body, content_type);
        });
}

void HttpServer::Flaky(std::string path, int failures, std::string body, int fail_status) {
  // Shared because Dispatch copies the handler for each request; a counter held by value would
  // start again at 0 every time.
  auto served = std::make_shared<std::atomic<int>>(0);
  Route("*", std::move(path), [=](const httplib::Request&, httplib::Response& res) {
    // fetch_add returns the count before this request: with failures = 2, requests 0 and 1 fail
    // and request 2 gets the body. Requests of all methods share the count.
    if (served->fetch_add(1) < failures) {
      res.status = fail_status;
      res.set_content("failure", kBinary);
      return;
    }
    res.set_content(body, kBinary);
  });
}

void HttpServer::Truncated(std::string path, std::string body, size_t declared_length) {
  Route("*", std::move(path),
        [body = std::move(body), declared_length](const httplib::Request&, httplib::Response& res) {
          // httplib sends declared_length as Content-Length before it calls the provider.
          res.set_content_provider(declared_length, kBinary, [body](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0 && !body.empty()) sink.write(body.data(), body.size());
            return false;  // closes the connection short of the announced length
          });
        });
}

void HttpServer::SlowHeaders(std::string path, std::chrono::milliseconds delay, std::string body) {
  Route("*", std::move(path), [this, delay, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    // False means the server is stopping, so no body is prepared.
    if (!Sleep(delay)) return;
    res.set_content(body, kBinary);
  });
}

void HttpServer::SlowBody(std::string path, std::chrono::milliseconds delay, std::string body, size_t piece) {
  // The provider runs after the handler has returned, so it shares ownership of the body instead
  // of referring to the handler's copy.
  auto shared = std::make_shared<const std::string>(std::move(body));
  Route("*", std::move(path), [this, delay, shared, piece](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(shared->size(), kBinary,
                             [this, delay, shared, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (!Sleep(delay)) return false;
                               // length is what remains to be sent: a 10-byte body with piece 4
                               // goes out as 4, 4 and 2 bytes, with three delays.
                               size_t n = piece == 0 ? length : std::min(piece, length);
                               return sink.write(shared->data() + offset, n);
                             });
  });
}

void HttpServer::Chunked(std::string path, std::string body, size_t piece) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  // A piece of 0 would write nothing, and the offset would never reach the end.
  piece = std::max<size_t>(piece, 1);
  Route("*", std::move(path), [shared, piece](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(kBinary, [shared, piece](size_t offset, httplib::DataSink& sink) {
      // Called once more after the last piece; done() then sends the closing chunk. For 5 bytes
      // with piece 2 the offsets are 0, 2, 4 and 5.
      if (offset >= shared->size()) {
        sink.done();
        return true;
      }
      return sink.write(shared->data() + offset, std::min(piece, shared->size() - offset));
    });
  });
}

void HttpServer::Gzip(std::string path, std::string body) {
  // Compressed once, at registration, not for each request.
  Route("*", std::move(path), [gz = GzipCompress(body)](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    // A binary content type keeps httplib from compressing it a second time.
    res.set_content(gz, kBinary);
  });
}

void HttpServer::Redirect(std::string path, std::string location, int status) {
  Route("*", std::move(path),
        [location = std::move(location), status](const httplib::Request&, httplib::Response& res) {
          res.status = status;
          res.set_header("Location", location);
        });
}

void HttpServer::RedirectChain(std::string path, int hops, std::string body) {
  // path is copied, not moved, into Route because the lambda captures it as well.
  Route("*", path, [path, hops, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
    int hop = 0;
    // A missing or unreadable hop counts as 0, the start of the chain. The query plays no part in
    // routing, so with hops = 2 one full walk logs three requests for path.
    if (req.has_param("hop")) hop = static_cast<int>(base::ParseInt(req.get_param_value("hop")).value_or(0));
    if (hop < hops) {
      res.status = 302;
      res.set_header("Location", fmt::format("{}?hop={}", path, hop + 1));
      return;
    }
    res.set_content(body, kBinary);
  });
}

void HttpServer::RedirectLoop(std::string path) {
  Route("*", std::move(path), [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", req.target);
  });
}

void HttpServer::Echo(std::string path) {
  Route("*", std::move(path), [](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r = Record(req);
    nlohmann::json headers = nlohmann::json::object();
    // When a header is repeated, the later value overwrites the earlier one.
    for (const auto& [name, value] : r.headers) headers[Lower(name)] = value;
    nlohmann::json echo = {
        {"method", r.method}, {"path", r.path}, {"query", r.query}, {"headers", headers}, {"body", r.body}};
    // Bytes that are not valid UTF-8 would make dump throw; here they become U+FFFD, so compare
    // binary bodies through Requests() instead.
    res.set_content(echo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
  });
}

}  // namespace fakes
