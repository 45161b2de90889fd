#include "utils/error_reporting.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "base/context.h"
#include "base/http.h"
#include "internal/utils/log_time.h"
#include "utils/builtin_settings.h"

namespace utils {
namespace {

constexpr std::string_view kClientName = "brindlework-reporter";

base::Error Invalid(std::string_view why) { return base::Errorf("invalid DSN: {}", why); }

std::string EventId() {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mu);
  return fmt::format("{:016x}{:016x}", rng(), rng());
}

std::string Timestamp(std::chrono::system_clock::time_point t) { return internal::utils::FormatRFC3339Nano(t, 0); }

nlohmann::json Frames(const std::vector<uintptr_t>& stack) {
  nlohmann::json frames = nlohmann::json::array();
  // The service wants the outermost frame first.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    nlohmann::json frame;
    frame["instruction_addr"] = fmt::format("0x{:x}", *it);
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(*it), &info) != 0) {
      if (info.dli_fname) frame["package"] = info.dli_fname;
      if (info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        frame["function"] = status == 0 && demangled ? demangled : info.dli_sname;
        std::free(demangled);
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct Registry {
  std::mutex mu;
  std::vector<std::weak_ptr<ErrorReporter>> reporters;
  std::shared_ptr<ErrorReporter> process;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed
  return *registry;
}

}  // namespace

std::string Dsn::StoreUrl() const {
  std::string url = scheme + "://" + host;
  if (port != 0) url += ":" + std::to_string(port);
  return url + path + "/api/" + project_id + "/store/";
}

base::Result<Dsn> ParseDsn(std::string_view text) {
  Dsn dsn;
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return base::Fail(Invalid("no scheme"));
  dsn.scheme = std::string(text.substr(0, sep));
  if (dsn.scheme != "http" && dsn.scheme != "https") return base::Fail(Invalid("scheme must be http or https"));
  std::string_view rest = text.substr(sep + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) rest = rest.substr(0, rest.find_first_of("?#"));

  const auto at = rest.find('@');
  const auto first_slash = rest.find('/');
  if (at == std::string_view::npos || (first_slash != std::string_view::npos && at > first_slash)) {
    return base::Fail(Invalid("no public key"));
  }
  std::string_view user = rest.substr(0, at);
  rest = rest.substr(at + 1);
  if (auto colon = user.find(':'); colon != std::string_view::npos) {
    dsn.secret_key = std::string(user.substr(colon + 1));
    user = user.substr(0, colon);
  }
  if (user.empty()) return base::Fail(Invalid("no public key"));
  dsn.public_key = std::string(user);

  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return base::Fail(Invalid("no project id"));
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  if (authority.empty()) return base::Fail(Invalid("no host"));
  // A bracketed IPv6 host keeps its colons.
  const auto host_end = authority.front() == '[' ? authority.find(']') : std::string_view::npos;
  const auto colon = authority.find(':', host_end == std::string_view::npos ? 0 : host_end);
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535) {
      return base::Fail(Invalid("bad port"));
    }
    dsn.port = value;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return base::Fail(Invalid("no host"));
  dsn.host = std::string(authority);

  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto last = path.rfind('/');
  std::string_view project = path.substr(last + 1);
  if (project.empty()) return base::Fail(Invalid("no project id"));
  if (!std::all_of(project.begin(), project.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
    return base::Fail(Invalid("bad project id"));
  }
  dsn.project_id = std::string(project);
  dsn.path = std::string(path.substr(0, last));
  return dsn;
}

std::vector<uintptr_t> CaptureStack(int skip) {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  std::vector<uintptr_t> out;
  for (int i = 1 + skip; i < n; i++) out.push_back(reinterpret_cast<uintptr_t>(frames[i]));
  return out;
}

struct ErrorReporter::State {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> queue;  // request bodies
  bool in_flight = false;
  bool stop = false;
  uint64_t dropped = 0;
  base::Context ctx = base::Context::Background().WithCancel();
  std::thread thread;
};

base::Result<std::shared_ptr<ErrorReporter>> ErrorReporter::New(ReporterOptions options) {
  if (options.dsn.empty()) return std::shared_ptr<ErrorReporter>();
  auto dsn = ParseDsn(options.dsn);
  if (!dsn) return base::Fail(dsn.error());
  std::shared_ptr<ErrorReporter> reporter(new ErrorReporter(std::move(options), std::move(*dsn)));
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mu);
  std::erase_if(registry.reporters, [](const auto& weak) { return weak.expired(); });
  registry.reporters.push_back(reporter);
  return reporter;
}

ErrorReporter::ErrorReporter(ReporterOptions options, Dsn dsn)
    : options_(std::move(options)), dsn_(std::move(dsn)), state_(std::make_shared<State>()) {
  state_->thread = std::thread([this] { Loop(); });
}

ErrorReporter::~ErrorReporter() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
  }
  state_->ctx.Cancel();
  state_->cv.notify_all();
  state_->thread.join();
}

std::string ErrorReporter::AuthHeader(std::chrono::system_clock::time_point now) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string header = fmt::format("Sentry sentry_version=7, sentry_client={}/{}, sentry_timestamp={}, sentry_key={}",
                                   kClientName, ProgramVersion(), seconds, dsn_.public_key);
  if (!dsn_.secret_key.empty()) header += ", sentry_secret=" + dsn_.secret_key;
  return header;
}

nlohmann::json ErrorReporter::EventJson(const ReportEvent& event) const {
  nlohmann::json body;
  body["event_id"] = EventId();
  body["timestamp"] = Timestamp(event.time);
  body["level"] = event.level;
  body["platform"] = "native";
  body["logger"] = "brindlework";
  if (!options_.environment.empty()) body["environment"] = options_.environment;
  if (!options_.release.empty()) body["release"] = options_.release;
  body["sdk"] = {{"name", kClientName}, {"version", ProgramVersion()}};
  body["message"] = {{"formatted", event.message}};
  nlohmann::json tags = nlohmann::json::object();
  for (const auto& [key, value] : options_.tags) tags[key] = value;
  body["tags"] = std::move(tags);
  nlohmann::json extra = nlohmann::json::object();
  for (const auto& [key, value] : event.extra) extra[key] = value;
  body["extra"] = std::move(extra);

  nlohmann::json crumbs = nlohmann::json::array();
  for (const Breadcrumb& b : event.breadcrumbs) {
    crumbs.push_back({{"timestamp", Timestamp(b.time)}, {"level", b.level}, {"message", b.message}});
  }
  body["breadcrumbs"] = {{"values", std::move(crumbs)}};

  const bool with_stack = options_.attach_stacktrace && !event.stack.empty();
  if (!event.error.empty()) {
    nlohmann::json exception = {{"type", "error"}, {"value", event.error}};
    if (with_stack) exception["stacktrace"] = {{"frames", Frames(event.stack)}};
    body["exception"] = {{"values", nlohmann::json::array({std::move(exception)})}};
  } else if (with_stack) {
    nlohmann::json thread = {{"id", "current"}, {"current", true}, {"stacktrace", {{"frames", Frames(event.stack)}}}};
    body["threads"] = {{"values", nlohmann::json::array({std::move(thread)})}};
  }
  return body;
}

void ErrorReporter::Capture(const ReportEvent& event) {
  std::string body;
  if (options_.attach_stacktrace && event.stack.empty()) {
    ReportEvent with_stack = event;
    with_stack.stack = CaptureStack(1);
    body = EventJson(with_stack).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    body = EventJson(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  {
    std::lock_guard lock(state_->mu);
    if (state_->stop) return;
    if (state_->queue.size() >= options_.queue_size) {
      state_->dropped++;
      return;
    }
    state_->queue.push_back(std::move(body));
  }
  state_->cv.notify_all();
}

bool ErrorReporter::Flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->queue.empty() && !state_->in_flight; });
}

uint64_t ErrorReporter::Dropped() const {
  std::lock_guard lock(state_->mu);
  return state_->dropped;
}

void ErrorReporter::Loop() {
  const std::string url = dsn_.StoreUrl();
  for (;;) {
    std::string body;
    {
      std::unique_lock lock(state_->mu);
      state_->cv.wait(lock, [&] { return state_->stop || !state_->queue.empty(); });
      if (state_->stop) return;
      body = std::move(state_->queue.front());
      state_->queue.pop_front();
      state_->in_flight = true;
    }
    base::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"},
                       {"User-Agent", fmt::format("{}/{}", kClientName, ProgramVersion())},
                       {"X-Sentry-Auth", AuthHeader(std::chrono::system_clock::now())}};
    request.body = std::move(body);
    request.timeout = options_.send_timeout;
    request.ca_file = options_.ca_file;
    request.ctx = state_->ctx;
    // A report that cannot be delivered is given up: reporting must never
    // hold the program up or fail it.
    (void)base::HttpDo(request);
    {
      std::lock_guard lock(state_->mu);
      state_->in_flight = false;
    }
    state_->cv.notify_all();
  }
}

void SetProcessReporter(std::shared_ptr<ErrorReporter> reporter) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mu);
  registry.process = std::move(reporter);
}

std::shared_ptr<ErrorReporter> ProcessReporter() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mu);
  return registry.process;
}

bool FlushAllReporters(std::chrono::milliseconds timeout) {
  std::vector<std::shared_ptr<ErrorReporter>> live;
  {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    for (const auto& weak : registry.reporters) {
      if (auto r = weak.lock()) live.push_back(std::move(r));
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool drained = true;
  for (const auto& r : live) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!r->Flush(std::max(left, std::chrono::milliseconds(0)))) drained = false;
  }
  return drained;
}

}  // namespace utils
