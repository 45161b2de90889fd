#include "base/http.h"

#include <cstdlib>

#include <curl/curl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>

#include "base/format.h"

namespace base {

const std::string& DefaultCaFile() {
  static const std::string file = [] {
    const char* v = std::getenv(kCaFileVariable);
    return std::string(v != nullptr ? v : "");
  }();
  return file;
}

namespace {

// Longest sleep between checks of the time limits; libcurl's own timers and
// a cancel wake the loop earlier.
constexpr std::chrono::milliseconds kMaxPollWait{1000};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  size_t begin = s.find_first_not_of(kBlank);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kBlank) - begin + 1);
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

// libcurl is set up once per process and never cleaned up: transfers may run
// on threads that outlive main's statics.
const OptionalError& GlobalInit() {
  static const OptionalError* result = [] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc == CURLE_OK) return new OptionalError();
    return new OptionalError(Errorf("failed to initialise libcurl: {}", curl_easy_strerror(rc)));
  }();
  return *result;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// Keeps the easy handle in the multi handle for the guard's lifetime.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) { rc_ = curl_multi_add_handle(multi, easy); }
  ~Attached() {
    if (rc_ == CURLM_OK) curl_multi_remove_handle(multi_, easy_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  CURLMcode rc() const { return rc_; }

 private:
  CURLM* multi_;
  CURL* easy_;
  CURLMcode rc_;
};

// What the callbacks share with the transfer loop (all on the calling thread).
struct Transfer {
  const HttpRequest* req = nullptr;
  CURL* easy = nullptr;
  std::string prefix;  // "GET http://host/path: "
  HttpResponse response;
  bool block_done = false;      // the headers of the current response are complete
  long headers_done_hop = -1;   // the redirect hop whose final headers are complete
  bool head_delivered = false;  // on_response has run (or was not needed)
  uint64_t received = 0;
  uint64_t total = 0;
  OptionalError abort;  // why a callback stopped the transfer
};

Error RequestError(const Transfer& t, std::string_view detail) { return Error(t.prefix + std::string(detail)); }

Error TooLarge(const Transfer& t) {
  return Error::Wrap(t.prefix, Errorf("response too large: more than {} bytes", t.req->max_response_bytes));
}

long RedirectCount(CURL* easy) {
  long n = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &n);
  return n;
}

// The announced body length when it counts the bytes we deliver: a content
// coding makes it the length of the encoded body.
uint64_t PlainLength(const HttpResponse& r) {
  std::string coding = r.Header("Content-Encoding");
  if (!coding.empty() && !EqualsIgnoreCase(Trim(coding), "identity")) return 0;
  std::optional<int64_t> n = ParseInt(Trim(r.Header("Content-Length")));
  if (!n || *n < 0) return 0;
  return static_cast<uint64_t>(*n);
}

// Runs once, when the final response's headers are known: checks the
// announced size early and hands the head to the caller.
bool DeliverHead(Transfer& t) {
  if (t.head_delivered) return true;
  t.head_delivered = true;
  t.total = PlainLength(t.response);
  uint64_t cap = t.req->max_response_bytes;
  // A HEAD answer announces a body it never sends.
  if (cap > 0 && t.total > cap && t.req->method != "HEAD") {
    t.abort = TooLarge(t);
    return false;
  }
  if (!t.req->on_response) return true;
  Status s = t.req->on_response(t.response);
  if (s) return true;
  t.abort = s.error();
  return false;
}

void StartBlock(Transfer& t, std::string_view status_line) {
  t.response.headers.clear();
  t.response.status = 0;
  t.block_done = false;
  size_t space = status_line.find(' ');
  t.response.status_text = space == std::string_view::npos ? "" : std::string(Trim(status_line.substr(space + 1)));
  std::string_view code = t.response.status_text;
  t.response.status = static_cast<int>(ParseInt(code.substr(0, code.find(' '))).value_or(0));
}

void AddHeaderLine(HttpHeaders& headers, std::string_view line) {
  // An obsolete folded line continues the previous value.
  if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
    headers.back().second += ' ';
    headers.back().second += Trim(line);
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
}

// libcurl hands over the headers of every response of the exchange (1xx,
// each redirect hop, the final one, then trailers) line by line.
bool OnHeaderLine(Transfer& t, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    StartBlock(t, line);
    return true;
  }
  if (t.block_done) return true;  // trailers
  if (!line.empty()) {
    AddHeaderLine(t.response.headers, line);
    return true;
  }
  t.block_done = true;
  if (t.response.status < 200) return true;  // interim answer: the real one follows
  t.headers_done_hop = RedirectCount(t.easy);
  // A followed redirect is no final response; an unfollowed one is delivered
  // with its body or at the end.
  if (t.response.status >= 300 && t.response.status < 400 && t.req->follow_redirects) return true;
  return DeliverHead(t);
}

bool OnBodyPiece(Transfer& t, std::string_view piece) {
  if (!DeliverHead(t)) return false;
  t.received += piece.size();
  uint64_t cap = t.req->max_response_bytes;
  if (cap > 0 && t.received > cap) {
    t.abort = TooLarge(t);
    return false;
  }
  if (t.req->sink) {
    Status s = t.req->sink(piece);
    if (!s) {
      t.abort = s.error();
      return false;
    }
  } else {
    t.response.body.append(piece);
  }
  if (t.req->on_progress) t.req->on_progress(HttpProgress{t.received, t.total});
  return true;
}

// No exception may unwind through libcurl.
template <typename F>
size_t Guarded(Transfer& t, size_t len, F&& body) {
  try {
    return body() ? len : 0;
  } catch (const std::exception& e) {
    t.abort = RequestError(t, fmt::format("failed to handle the response: {}", e.what()));
  } catch (...) {
    t.abort = RequestError(t, "failed to handle the response");
  }
  return 0;
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t len = size * count;
  return Guarded(t, len, [&] { return OnHeaderLine(t, std::string_view(data, len)); });
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t len = size * count;
  return Guarded(t, len, [&] { return OnBodyPiece(t, std::string_view(data, len)); });
}

// libcurl's error texts may quote a URL: every URL in one is redacted, and
// a text that still holds a secret of a URL of this exchange gives way to
// the plain text of the code.
std::string SafeCurlText(CURL* easy, const HttpRequest& req, CURLcode rc, const char* errbuf) {
  std::string text = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string out = RedactUrlsIn(text);

  std::vector<std::string_view> secrets = UrlSecrets(req.url);
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  std::string effective_url = effective != nullptr ? effective : "";
  for (std::string_view s : UrlSecrets(effective_url)) secrets.push_back(s);
  for (std::string_view s : secrets) {
    if (out.find(s) != std::string::npos) return curl_easy_strerror(rc);
  }
  return out;
}

Error CurlError(const Transfer& t, CURLcode rc, const char* errbuf) {
  if (rc == CURLE_TOO_MANY_REDIRECTS)
    return RequestError(t, fmt::format("stopped after {} redirects", t.req->max_redirects));
  const std::string_view allowed = t.req->https_only ? "only https is allowed" : "only http and https are allowed";
  if (rc == CURLE_UNSUPPORTED_PROTOCOL && RedirectCount(t.easy) > 0) {
    return RequestError(t, fmt::format("redirect refused: {}", allowed));
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) return RequestError(t, fmt::format("unsupported scheme: {}", allowed));
  return RequestError(t, SafeCurlText(t.easy, *t.req, rc, errbuf));
}

// First failure wins; later calls do nothing.
class Setter {
 public:
  explicit Setter(CURL* easy) : easy_(easy) {}
  template <typename T>
  void operator()(CURLoption option, T value) {
    if (rc_ == CURLE_OK) rc_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode rc() const { return rc_; }

 private:
  CURL* easy_;
  CURLcode rc_ = CURLE_OK;
};

bool ValidHeaderText(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<SlistPtr> BuildHeaders(const Transfer& t) {
  const HttpRequest& req = *t.req;
  SlistPtr list;
  auto add = [&](const std::string& line) -> bool {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) return false;
    list.release();
    list.reset(next);
    return true;
  };
  std::vector<std::string> lines;
  for (const auto& [name, value] : req.headers) {
    // CR or LF would let a value smuggle further headers or a second request.
    if (name.empty() || !ValidHeaderText(name) || !ValidHeaderText(value)) {
      return Fail(RequestError(t, fmt::format("invalid header field {:?}", name)));
    }
    if (req.form && EqualsIgnoreCase(name, "Content-Type")) continue;
    // "Name;" is libcurl's spelling of a header with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // No 100-continue round trip before a body.
  if (!HasHeader(req.headers, "Expect")) lines.emplace_back("Expect:");
  // libcurl would label a raw body as a URL-encoded form.
  if (!req.form && !HasHeader(req.headers, "Content-Type")) lines.emplace_back("Content-Type:");
  if (!req.keep_alive && !HasHeader(req.headers, "Connection")) lines.emplace_back("Connection: close");
  if (req.range) lines.push_back(fmt::format("Range: bytes={}-{}", req.range->first, req.range->last));
  for (const std::string& line : lines) {
    if (!add(line)) return Fail(RequestError(t, "out of memory"));
  }
  return list;
}

Result<MimePtr> BuildForm(const Transfer& t, CURL* easy) {
  MimePtr mime(curl_mime_init(easy));
  if (!mime) return Fail(RequestError(t, "failed to build the multipart form"));
  for (const MultipartPart& part : t.req->form->parts) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    if (p == nullptr) return Fail(RequestError(t, "failed to build the multipart form"));
    CURLcode rc = curl_mime_name(p, part.name.c_str());
    if (rc == CURLE_OK) rc = curl_mime_data(p, part.data.data(), part.data.size());
    if (rc == CURLE_OK && !part.file_name.empty()) rc = curl_mime_filename(p, part.file_name.c_str());
    if (rc == CURLE_OK && !part.content_type.empty()) rc = curl_mime_type(p, part.content_type.c_str());
    if (rc != CURLE_OK) {
      return Fail(RequestError(t, fmt::format("failed to build the multipart form: {}", curl_easy_strerror(rc))));
    }
  }
  return mime;
}

void SetMethod(Setter& set, const HttpRequest& req, curl_mime* mime) {
  if (mime != nullptr) {
    set(CURLOPT_MIMEPOST, mime);
    if (req.method != "POST") set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
    return;
  }
  if (req.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
    return;
  }
  if (req.method == "GET" && req.body.empty()) {
    set(CURLOPT_HTTPGET, 1L);
    return;
  }
  if (req.method == "POST" || !req.body.empty()) {
    // The request outlives the transfer, so libcurl may point at the body.
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    set(CURLOPT_POSTFIELDS, req.body.data());
    if (req.method != "POST") set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
    return;
  }
  set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
}

Status Configure(Transfer& t, char* errbuf, curl_slist* headers, curl_mime* mime) {
  const HttpRequest& req = *t.req;
  Setter set(t.easy);
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, errbuf);
  // Refuses file:// and every other scheme, also as a redirect target.
  const char* protocols = req.https_only ? "https" : "http,https";
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // Direct connections only: proxy environment variables are ignored.
  set(CURLOPT_PROXY, "");
  // Every coding libcurl can undo is offered and decoded.
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // A request's own CA file, else the process's (a server with a
  // certificate of its own, such as the local stand-in of the maker's
  // server), else the system's trust store. Verification stays on.
  const std::string& ca_file = req.ca_file.empty() ? DefaultCaFile() : req.ca_file;
  if (!ca_file.empty()) set(CURLOPT_CAINFO, ca_file.c_str());
  set(CURLOPT_FOLLOWLOCATION, req.follow_redirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(req.max_redirects));
  if (req.connect_timeout.count() > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout.count()));
  if (!req.keep_alive) {
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FRESH_CONNECT, 1L);
  }
  set(CURLOPT_HTTPHEADER, headers);
  SetMethod(set, req, mime);
  set(CURLOPT_HEADERFUNCTION, &HeaderCallback);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, &WriteCallback);
  set(CURLOPT_WRITEDATA, &t);
  if (set.rc() != CURLE_OK) {
    return Fail(RequestError(t, fmt::format("failed to set up the request: {}", curl_easy_strerror(set.rc()))));
  }
  return Ok();
}

std::chrono::milliseconds Until(Clock::time_point now, Clock::time_point when) {
  return std::chrono::ceil<std::chrono::milliseconds>(when - now);
}

// Every byte the exchange has moved so far, both ways: the stall time-out
// restarts whenever this grows.
curl_off_t BytesMoved(CURL* easy) {
  curl_off_t up = 0;
  curl_off_t down = 0;
  long header_bytes = 0;
  long request_bytes = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &header_bytes);
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_bytes);
  return up + down + header_bytes + request_bytes;
}

// Drives the one transfer, checking the limits libcurl lacks (the response
// header time-out) or words poorly, and the context, between waits.
Result<CURLcode> Run(Transfer& t, CURLM* multi) {
  const HttpRequest& req = *t.req;
  const Clock::time_point start = Clock::now();
  long armed_hop = 0;
  Clock::time_point hop_start = start;
  curl_off_t moved = 0;
  Clock::time_point last_progress = start;
  CancelRegistration wake = req.ctx.OnCancel([multi] { curl_multi_wakeup(multi); });
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) return Fail(RequestError(t, curl_multi_strerror(mc)));
    if (running == 0 || t.abort) break;
    if (OptionalError err = req.ctx.Err()) return Fail(*err);

    Clock::time_point now = Clock::now();
    std::chrono::milliseconds wait = kMaxPollWait;
    if (req.timeout.count() > 0) {
      if (now >= start + req.timeout) {
        return Fail(RequestError(t, fmt::format("request timed out after {}", FormatDuration(req.timeout))));
      }
      wait = std::min(wait, Until(now, start + req.timeout));
    }
    if (req.stall_timeout.count() > 0) {
      curl_off_t now_moved = BytesMoved(t.easy);
      if (now_moved != moved) {
        moved = now_moved;
        last_progress = now;
      }
      if (now >= last_progress + req.stall_timeout) {
        return Fail(
            RequestError(t, fmt::format("transfer stalled: no data moved for {}", FormatDuration(req.stall_timeout))));
      }
      wait = std::min(wait, Until(now, last_progress + req.stall_timeout));
    }
    long hop = RedirectCount(t.easy);
    if (hop != armed_hop) {
      armed_hop = hop;
      hop_start = now;
    }
    if (req.header_timeout.count() > 0 && t.headers_done_hop != hop) {
      if (now >= hop_start + req.header_timeout) {
        return Fail(RequestError(
            t, fmt::format("timed out after {} awaiting response headers", FormatDuration(req.header_timeout))));
      }
      wait = std::min(wait, Until(now, hop_start + req.header_timeout));
    }
    mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
    if (mc != CURLM_OK) return Fail(RequestError(t, curl_multi_strerror(mc)));
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) return msg->data.result;
  }
  return CURLE_OK;
}

}  // namespace

MultipartForm& MultipartForm::AddField(std::string name, std::string value) {
  parts.push_back(MultipartPart{std::move(name), std::move(value), "", ""});
  return *this;
}

MultipartForm& MultipartForm::AddFile(std::string name, std::string file_name, std::string content_type,
                                      std::string data) {
  parts.push_back(MultipartPart{std::move(name), std::move(data), std::move(file_name), std::move(content_type)});
  return *this;
}

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

bool HttpResponse::HasHeader(std::string_view name) const { return base::HasHeader(headers, name); }

Result<HttpResponse> HttpDo(const HttpRequest& request) {
  Transfer t;
  t.req = &request;
  t.prefix = fmt::format("{} {}: ", request.method, RedactUrl(request.url));
  if (const OptionalError& err = GlobalInit()) return Fail(Error::Wrap(t.prefix, *err));
  if (OptionalError err = request.ctx.Err()) return Fail(*err);

  // Everything the easy handle points at is declared before it, so it
  // outlives the handle.
  char errbuf[CURL_ERROR_SIZE] = {};
  SlistPtr headers;
  MimePtr mime;
  EasyPtr easy(curl_easy_init());
  if (!easy) return Fail(RequestError(t, "failed to create the request"));
  t.easy = easy.get();
  Result<SlistPtr> built = BuildHeaders(t);
  if (!built) return Fail(built.error());
  headers = std::move(*built);
  if (request.form) {
    Result<MimePtr> form = BuildForm(t, easy.get());
    if (!form) return Fail(form.error());
    mime = std::move(*form);
  }
  if (Status s = Configure(t, errbuf, headers.get(), mime.get()); !s) return Fail(s.error());

  MultiPtr multi(curl_multi_init());
  if (!multi) return Fail(RequestError(t, "failed to create the request"));
  Attached attached(multi.get(), easy.get());
  if (attached.rc() != CURLM_OK) return Fail(RequestError(t, curl_multi_strerror(attached.rc())));

  Result<CURLcode> rc = Run(t, multi.get());
  if (!rc) return Fail(rc.error());
  if (t.abort) return Fail(*t.abort);
  if (*rc != CURLE_OK) return Fail(CurlError(t, *rc, errbuf));
  // A body-less answer reaches the caller's head check only here.
  if (!DeliverHead(t)) return Fail(*t.abort);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  return std::move(t.response);
}

HttpSink FdSink(int fd) {
  return [fd](std::string_view chunk) -> Status {
    while (!chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(Errorf("write: {}", std::error_code(errno, std::generic_category()).message()));
      chunk.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  };
}

}  // namespace base
