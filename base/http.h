// The one HTTP(S) client of the system: REST calls, downloads (to memory or
// streamed, ranged) and multipart uploads, over libcurl. Each call is its own
// transfer (no connections shared between calls), so calls may run on any
// number of threads at once.
//
// Every error the client builds names the request as "METHOD url: ..." with
// the URL redacted (RedactUrl): no query string or user info ever appears.
//
// Fixed for every request: HTTP/1.1; TLS 1.2 or newer, verified; http and
// https only, also as redirect targets; direct connections (proxy variables
// of the environment are ignored); every content coding libcurl knows is
// offered and decoded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/url.h"

namespace base {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body. With a file name it is a file
// part ("filename=" in its Content-Disposition), else a plain field.
struct MultipartPart {
  std::string name;
  std::string data;
  std::string file_name;
  // Empty: none, except that libcurl guesses one from a file name's
  // extension (".png" -> image/png).
  std::string content_type;
};

struct MultipartForm {
  std::vector<MultipartPart> parts;

  MultipartForm& AddField(std::string name, std::string value);
  MultipartForm& AddFile(std::string name, std::string file_name, std::string content_type, std::string data);
};

// Bytes first..last, both included ("Range: bytes=first-last").
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

struct HttpProgress {
  uint64_t received = 0;  // body bytes delivered so far, decoded
  uint64_t total = 0;     // the announced length; 0 when unknown or encoded
};

struct HttpResponse {
  int status = 0;
  std::string status_text;  // the status line after the protocol: "404 Not Found"
  HttpHeaders headers;      // of the final response, in order
  std::string body;         // empty when the request has a sink

  // The first value of header `name` in any letter case; empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// Receives the body piece by piece; an error aborts the transfer and is
// what HttpDo returns.
using HttpSink = std::function<Status(std::string_view chunk)>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent in this order. A Content-Type given here is dropped when `form` is
  // set: the form's own type carries the boundary.
  HttpHeaders headers;
  std::string body;
  std::optional<MultipartForm> form;
  std::optional<ByteRange> range;

  // Zero means no limit. `timeout` covers the whole exchange, body included;
  // `header_timeout` runs from the start of each request (each redirect hop)
  // until its response headers are complete.
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds header_timeout{0};
  // The low-speed limit: the exchange fails once no byte has moved in
  // either direction (request, response headers or body) for this long, so
  // a peer that accepts and then goes silent cannot hold a caller for ever
  // even without an overall time-out. Counts from the start, connecting
  // included.
  std::chrono::milliseconds stall_timeout{0};

  // Off: "Connection: close" and a connection of its own.
  bool keep_alive = true;
  // Off: a 3xx answer is the response. On: at most `max_redirects` in a row.
  bool follow_redirects = true;
  int max_redirects = 10;
  // On: the address and every redirect target must be https (what must not
  // travel in the clear, such as programs that will run); anything else is
  // refused ("redirect refused: only https is allowed"). Off: http or https.
  bool https_only = false;
  // Decoded body bytes allowed; 0 means no cap.
  uint64_t max_response_bytes = 0;
  // Trusted certificates in PEM (for test servers); empty: the system's.
  std::string ca_file;

  // Ends the transfer when it ends; HttpDo then returns the context's error.
  Context ctx;

  // Called once with the final status and headers (body empty) before any
  // body byte reaches the sink (for a body-less answer: at the end); an
  // error aborts and is returned unchanged. A failure after it ran came
  // while the body was being received.
  std::function<Status(const HttpResponse& head)> on_response;
  // Set: the body goes here instead of HttpResponse::body.
  HttpSink sink;
  // Called after each piece of the body.
  std::function<void(const HttpProgress&)> on_progress;
};

// Certificates (PEM) that requests without a CA file of their own trust
// instead of the system's store: for a server with a certificate of its own,
// such as the local stand-in of the maker's server. Read once.
inline constexpr char kCaFileVariable[] = "BRINDLE_CA_FILE";
const std::string& DefaultCaFile();

// One exchange. Any status is a response; transport failures, time-outs,
// too many redirects, refused schemes and the size cap are errors.
Result<HttpResponse> HttpDo(const HttpRequest& request);

// A sink that writes every piece to `fd` in full (the caller owns the fd).
HttpSink FdSink(int fd);

}  // namespace base
