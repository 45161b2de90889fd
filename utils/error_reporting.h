// A small client of the error-reporting service: events go to the store
// endpoint that the DSN names ("scheme://publickey@host[:port][/path]/projectid"
// -> POST scheme://host[:port][/path]/api/projectid/store/, authenticated with
// the public key), one at a time, from a thread of the client's own. The
// queue is bounded: an event that finds it full is dropped (and counted),
// never waited for. An empty DSN means reporting is not configured: no client
// exists and nothing is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace utils {

struct Dsn {
  std::string scheme;  // "http" or "https"
  std::string public_key;
  std::string secret_key;  // old-style DSNs only; usually empty
  std::string host;
  int port = 0;  // 0: the scheme's own
  std::string path;  // before the project, without a trailing "/": "" or "/sub"
  std::string project_id;

  // scheme://host[:port]<path>/api/<project>/store/
  std::string StoreUrl() const;
};

// Errors: "invalid DSN: <why>".
base::Result<Dsn> ParseDsn(std::string_view text);

struct ReporterOptions {
  std::string dsn;
  std::string environment;
  std::string release;
  std::vector<std::pair<std::string, std::string>> tags;
  // Attach the reporting thread's stack to every event.
  bool attach_stacktrace = false;
  size_t queue_size = 30;
  // Each send's whole exchange.
  std::chrono::milliseconds send_timeout{std::chrono::seconds(30)};
  // Trusted certificates in PEM (test receivers); empty: the system's.
  std::string ca_file;
};

struct Breadcrumb {
  std::chrono::system_clock::time_point time;
  std::string level;  // "debug", "info", "warning", ...
  std::string message;
};

struct ReportEvent {
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
  std::string level = "error";  // "error" or "fatal"
  std::string message;
  std::string error;  // the attached error's text; empty: none
  // Named values of the record, as "extra".
  std::vector<std::pair<std::string, nlohmann::json>> extra;
  std::vector<Breadcrumb> breadcrumbs;
  // Return addresses, innermost first (ignored without attach_stacktrace;
  // empty: Capture takes its caller's).
  std::vector<uintptr_t> stack;
};

// The calling thread's return addresses, innermost first, without this
// function's own frame and the `skip` frames above it.
std::vector<uintptr_t> CaptureStack(int skip = 0);

class ErrorReporter {
 public:
  // Null (and no failure) for an empty DSN: reporting is not configured.
  static base::Result<std::shared_ptr<ErrorReporter>> New(ReporterOptions options);

  ~ErrorReporter();
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;

  // Queues the event; never blocks on the network.
  void Capture(const ReportEvent& event);
  // Waits until every queued event has been sent (or its send has failed),
  // at most `timeout`: true when the queue drained in time.
  bool Flush(std::chrono::milliseconds timeout);
  uint64_t Dropped() const;

  // The request body for `event`, for tests of its shape.
  nlohmann::json EventJson(const ReportEvent& event) const;
  // The "X-Sentry-Auth" header value.
  std::string AuthHeader(std::chrono::system_clock::time_point now) const;

 private:
  struct State;
  ErrorReporter(ReporterOptions options, Dsn dsn);
  void Loop();

  const ReporterOptions options_;
  const Dsn dsn_;
  std::shared_ptr<State> state_;
};

// The process's reporter of start-up's set-up (null when not configured).
void SetProcessReporter(std::shared_ptr<ErrorReporter> reporter);
std::shared_ptr<ErrorReporter> ProcessReporter();

// Flushes every reporter alive in the process (the process's own and the
// logger's), all within one `timeout`; true when all drained.
bool FlushAllReporters(std::chrono::milliseconds timeout);

}  // namespace utils
