// The loopback transport: the window's files, bridge and events over HTTP on
// 127.0.0.1, for headless machines and browser tests. See window.h for the
// routes. Every request is checked for the token and for the server's own
// Host and Origin before any route sees it.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "internal/platform/webview/protocol.h"
#include "internal/platform/webview/window_internal.h"

namespace webview::internal {

namespace {

constexpr auto kKeepAlive = std::chrono::seconds(15);
// The largest request body: a file the user picks in the page's open-file
// dialog (any file the native dialog would hand over). Bridge calls have a
// much smaller limit of their own (protocol::kMaxMessageBytes).
constexpr size_t kMaxUpload = size_t{512} << 20;
constexpr int kThreads = 64;

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string CookieValue(const httplib::Request& req, std::string_view name) {
  std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view part = rest.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

// A name for a saved upload: the last part of what the page sent, without
// anything that could leave the folder.
std::string SafeFileName(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out;
  for (unsigned char c : name) {
    if (c < ' ' || c == 0x7f) continue;
    out.push_back(static_cast<char>(c));
  }
  if (out.empty() || out == "." || out == "..") out = "upload";
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out;
}

// Writes the address into <dir>/<pid>.address (0600, never over a file or
// link already there), by way of a temporary name, so a reader never sees
// half a line. Answers the file's path.
base::Result<std::string> WriteAddressFile(const std::string& dir, const std::string& address) {
  const std::string path = fmt::format("{}/{}.address", dir, ::getpid());
  const std::string partial = path + ".partial";
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Fail(base::Errorf("webview: cannot write the loopback address file {}", path));
  const std::string line = address + "\n";
  std::string_view rest = line;
  bool written = true;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) written = false;
  if (written && ::link(partial.c_str(), path.c_str()) != 0) written = false;
  ::unlink(partial.c_str());
  if (!written) return base::Fail(base::Errorf("webview: cannot write the loopback address file {}", path));
  return path;
}

std::string InjectRuntime(std::string_view html) {
  static constexpr std::string_view kTag = "<script src=\"/_bridge/runtime.js\"></script>";
  std::string lower(html);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t head = lower.find("<head");
  size_t at = 0;
  if (head != std::string::npos) {
    size_t close = lower.find('>', head);
    if (close != std::string::npos) at = close + 1;
  }
  std::string out(html);
  out.insert(at, kTag);
  return out;
}

class LoopbackWindow : public UiContext {
 public:
  LoopbackWindow(const WindowOptions& options, const Bridge& bridge) : options_(options), bridge_(bridge) {}

  base::Status Serve();

  // UiContext
  void Emit(std::string_view name, std::optional<Json> payload) override {
    Broadcast(protocol::EventJson(name, payload));
  }
  base::Result<std::string> MessageDialog(const MessageDialogOptions& options) override;
  base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) override;
  base::Status OpenUrl(std::string_view url) override;
  void WindowUnminimise() override { Record("unminimise"); }
  void WindowShow() override { Record("show"); }
  void WindowSetAlwaysOnTop(bool on_top) override { Record(on_top ? "always_on_top:true" : "always_on_top:false"); }
  void Quit() override {
    Record("quit");
    RequestStop();
  }

 private:
  struct Stream {
    std::deque<std::string> queue;
  };
  struct Pending {
    bool done = false;
    base::Result<std::string> answer = std::string();
    std::string kind;  // "message", "file"
    std::vector<std::string> buttons;
  };

  bool Allowed(const httplib::Request& req, httplib::Response& res);
  void Routes();
  void ServeFile(const httplib::Request& req, httplib::Response& res);
  void ServeEvents(httplib::Response& res);
  base::Result<Json> Runtime(const base::json::Node& request);
  void Call(const httplib::ContentReader& read, httplib::Response& res);
  void Upload(const httplib::Request& req, httplib::Response& res);
  // `buttons`: a message dialog's labels, the only answers it takes.
  base::Result<std::string> Dialog(const std::string& kind, Json options, std::vector<std::string> buttons = {});
  // Fails when no such dialog is open.
  base::Result<Json> FinishDialog(const std::string& id, base::Result<std::string> answer);

  void Broadcast(const std::string& event);
  void Record(std::string operation) {
    std::lock_guard lock(mu_);
    window_ops_.push_back(std::move(operation));
  }
  void RequestStop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
  }

  const WindowOptions& options_;
  const Bridge& bridge_;
  httplib::Server server_;
  std::string token_;
  std::string cookie_name_;
  std::string host_;
  std::string origin_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Stream>> streams_;
  std::deque<base::json::Node> queued_answers_;
  std::map<std::string, std::shared_ptr<Pending>> pending_;
  uint64_t next_dialog_ = 0;
  Json dialogs_shown_ = Json::array();
  Json window_ops_ = Json::array();
  Json opened_urls_ = Json::array();
  std::string upload_dir_;
};

bool LoopbackWindow::Allowed(const httplib::Request& req, httplib::Response& res) {
  auto refuse = [&](const char* why) {
    res.status = 403;
    res.set_content(why, "text/plain");
    return false;
  };
  // Another name for this address (DNS rebinding) or another site's page.
  if (req.get_header_value("Host") != host_) return refuse("forbidden: wrong host");
  if (req.has_header("Origin") && req.get_header_value("Origin") != origin_) return refuse("forbidden: foreign origin");
  std::string header = req.get_header_value("X-Bridge-Token");
  std::string cookie = CookieValue(req, cookie_name_);
  if ((!header.empty() && SameSecret(header, token_)) || (!cookie.empty() && SameSecret(cookie, token_))) return true;
  // The address handed out: set the cookie and drop the token from the
  // address bar.
  if (req.method == "GET" && req.has_param("token") && SameSecret(req.get_param_value("token"), token_)) {
    res.status = 302;
    res.set_header("Set-Cookie", cookie_name_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Location", req.path.empty() ? "/" : req.path);
    res.set_header("Cache-Control", "no-store");
    return false;
  }
  return refuse("forbidden: missing or wrong token");
}

void LoopbackWindow::Routes() {
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Allowed(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  server_.Post("/_bridge/call", [this](const httplib::Request&, httplib::Response& res,
                                       const httplib::ContentReader& read) { Call(read, res); });
  server_.Get("/_bridge/events", [this](const httplib::Request&, httplib::Response& res) { ServeEvents(res); });
  server_.Get("/_bridge/runtime.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(protocol::RuntimeScript("loopback"), "text/javascript; charset=utf-8");
  });
  server_.Post("/_bridge/upload", [this](const httplib::Request& req, httplib::Response& res) { Upload(req, res); });
  server_.Post("/_test/dialog-answers", [this](const httplib::Request& req, httplib::Response& res) {
    auto list = base::json::Parse(req.body);
    if (!list || list->kind != base::json::Node::Kind::kArray) {
      res.status = 400;
      res.set_content("expected a JSON array of answers", "text/plain");
      return;
    }
    {
      std::lock_guard lock(mu_);
      for (auto& item : list->items) queued_answers_.push_back(std::move(item));
    }
    res.set_content("{}", "application/json");
  });
  server_.Get("/_test/state", [this](const httplib::Request&, httplib::Response& res) {
    Json state;
    {
      std::lock_guard lock(mu_);
      state = {{"dialogs", dialogs_shown_},
               {"window", window_ops_},
               {"event_streams", streams_.size()},
               {"opened_urls", opened_urls_}};
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(state.dump(), "application/json");
  });
  server_.Post("/_test/close", [this](const httplib::Request&, httplib::Response& res) {
    bool keep_open = options_.on_before_close && options_.on_before_close(*this);
    if (!keep_open) {
      Record("close");
      RequestStop();
    }
    res.set_content(Json{{"closed", !keep_open}}.dump(), "application/json");
  });
  server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { ServeFile(req, res); });
}

void LoopbackWindow::ServeFile(const httplib::Request& req, httplib::Response& res) {
  if (req.path.starts_with("/_bridge/") || req.path.starts_with("/_test/")) {
    res.status = 404;
    return;
  }
  auto file = protocol::FindFile(options_.files, req.path);
  if (!file) {
    res.status = 404;
    return;
  }
  for (const auto& [name, value] : options_.response_headers) res.set_header(name, value);
  res.set_header("Cache-Control", "no-store");
  std::string_view mime = protocol::MimeType(file->path);
  if (mime.starts_with("text/html")) {
    res.set_content(InjectRuntime(file->bytes), std::string(mime));
    return;
  }
  res.set_content(std::string(file->bytes), std::string(mime));
}

void LoopbackWindow::ServeEvents(httplib::Response& res) {
  auto stream = std::make_shared<Stream>();
  {
    std::lock_guard lock(mu_);
    streams_.push_back(stream);
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  auto first = std::make_shared<bool>(true);
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream, first](size_t, httplib::DataSink& sink) {
        if (*first) {
          *first = false;
          return sink.write(": connected\n\n", 13);
        }
        std::deque<std::string> batch;
        {
          std::unique_lock lock(mu_);
          cv_.wait_for(lock, kKeepAlive, [&] { return stopping_ || !stream->queue.empty(); });
          if (stopping_) {
            lock.unlock();
            sink.done();
            return true;
          }
          batch.swap(stream->queue);
        }
        if (batch.empty()) return sink.write(": keep-alive\n\n", 14);
        for (const auto& event : batch) {
          std::string chunk = "data: " + event + "\n\n";
          if (!sink.write(chunk.data(), chunk.size())) return false;
        }
        return true;
      },
      [this, stream](bool) {
        std::lock_guard lock(mu_);
        std::erase(streams_, stream);
      });
}

void LoopbackWindow::Broadcast(const std::string& event) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    for (auto& s : streams_) s->queue.push_back(event);
  }
  cv_.notify_all();
}

base::Result<Json> LoopbackWindow::Runtime(const base::json::Node& request) {
  std::string op, url, id, answer;
  bool cancelled = false;
  const base::json::Node* error = nullptr;
  base::json::RecordReader r("request");
  r.Text("op", &op)
      .Text("url", &url)
      .Text("id", &id)
      .Text("answer", &answer)
      .Bool("cancelled", &cancelled)
      .Raw("error", &error);
  auto st = r.Read(request);
  if (!st) return base::Fail(st.error());
  if (op == "openurl") {
    auto opened = OpenUrl(url);
    if (!opened) return base::Fail(opened.error());
    return Json(nullptr);
  }
  if (op == "dialog") {
    if (error != nullptr && error->kind == base::json::Node::Kind::kString) {
      return FinishDialog(id, base::Fail(error->text));
    }
    if (cancelled) return FinishDialog(id, std::string());
    {
      std::lock_guard lock(mu_);
      auto it = pending_.find(id);
      if (it != pending_.end() && it->second->kind == "message" &&
          std::find(it->second->buttons.begin(), it->second->buttons.end(), answer) == it->second->buttons.end()) {
        return base::Fail(base::Errorf("'{}' is not one of the dialog's buttons", answer));
      }
    }
    return FinishDialog(id, answer);
  }
  return base::Fail(base::Errorf("unknown runtime operation '{}'", op));
}

base::Status LoopbackWindow::OpenUrl(std::string_view url) {
  auto st = CheckBrowserUrl(url);
  if (!st) return st;
  {
    std::lock_guard lock(mu_);
    opened_urls_.push_back(std::string(url));
  }
  // The user's browser is the one showing this page: it opens the address.
  Broadcast(protocol::EventJson(std::string(protocol::kRuntimeEventPrefix) + "openurl", Json(std::string(url))));
  return base::Ok();
}

base::Result<std::string> LoopbackWindow::MessageDialog(const MessageDialogOptions& o) {
  auto buttons = DialogButtons(o);
  if (!buttons) return base::Fail(buttons.error());
  Json options = {{"type", o.type},
                  {"title", o.title},
                  {"message", o.message},
                  {"buttons", *buttons},
                  {"default_button", o.default_button},
                  {"cancel_button", o.cancel_button}};
  auto answer = Dialog("message", std::move(options), *buttons);
  if (!answer) return answer;
  // Closing the dialog without a choice picks the cancel button.
  if (answer->empty()) return o.cancel_button;
  return answer;
}

base::Result<std::string> LoopbackWindow::OpenFileDialog(const OpenFileDialogOptions& o) {
  Json filters = Json::array();
  for (const auto& f : o.filters) filters.push_back({{"display_name", f.display_name}, {"pattern", f.pattern}});
  Json options = {{"title", o.title}, {"default_directory", o.default_directory}, {"filters", std::move(filters)}};
  return Dialog("file", std::move(options));
}

base::Result<std::string> LoopbackWindow::Dialog(const std::string& kind, Json options,
                                                 std::vector<std::string> buttons) {
  std::unique_lock lock(mu_);
  if (stopping_) return base::Fail("the window is closed");
  Json shown = options;
  shown["kind"] = kind;
  dialogs_shown_.push_back(shown);
  if (!queued_answers_.empty()) {
    base::json::Node item = std::move(queued_answers_.front());
    queued_answers_.pop_front();
    lock.unlock();
    std::string answer, path, error;
    bool has_error = false;
    base::json::RecordReader r("dialog answer");
    r.Text("answer", &answer).Text("path", &path).Custom("error", [&](const base::json::Node& n) -> base::Status {
      if (n.kind != base::json::Node::Kind::kString) return base::Ok();
      error = n.text;
      has_error = true;
      return base::Ok();
    });
    auto st = r.Read(item);
    if (!st) return base::Fail(base::Wrapf(st.error(), "queued dialog answer: "));
    if (has_error) return base::Fail(error);
    if (kind == "file") return path;
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
      return base::Fail(base::Errorf("queued dialog answer '{}' is not one of the buttons", answer));
    }
    return answer;
  }
  if (streams_.empty()) return base::Fail("no page is connected to show the dialog");
  std::string id = std::to_string(++next_dialog_);
  auto pending = std::make_shared<Pending>();
  pending->kind = kind;
  pending->buttons = std::move(buttons);
  pending_[id] = pending;
  std::string event = protocol::EventJson(std::string(protocol::kRuntimeEventPrefix) + "dialog",
                                          Json{{"id", id}, {"kind", kind}, {"options", options}});
  for (auto& s : streams_) s->queue.push_back(event);
  cv_.notify_all();
  cv_.wait(lock, [&] { return pending->done || stopping_; });
  pending_.erase(id);
  if (!pending->done) return base::Fail("the window is closed");
  return pending->answer;
}

base::Result<Json> LoopbackWindow::FinishDialog(const std::string& id, base::Result<std::string> answer) {
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find(id);
    if (it == pending_.end() || it->second->done) return base::Fail(base::Errorf("no open dialog '{}'", id));
    it->second->done = true;
    it->second->answer = std::move(answer);
    // Every page showing it takes it down.
    std::string event =
        protocol::EventJson(std::string(protocol::kRuntimeEventPrefix) + "dialog-done", Json{{"id", id}});
    for (auto& s : streams_) s->queue.push_back(event);
  }
  cv_.notify_all();
  return Json(nullptr);
}

void LoopbackWindow::Call(const httplib::ContentReader& read, httplib::Response& res) {
  // A body over the bridge's limit is read to its end (the page is still
  // sending it and waits for the answer) but not kept.
  std::string body;
  size_t size = 0;
  const bool complete = read([&](const char* data, size_t length) {
    size += length;
    if (size <= protocol::kMaxMessageBytes + 1) body.append(data, length);
    return true;
  });
  if (!complete) return;  // the client is gone, or over kMaxUpload: the server's own status
  std::string answer = size > protocol::kMaxMessageBytes + 1
                           ? protocol::OversizedAnswer(size)
                           : protocol::Answer(bridge_, body, [this](const base::json::Node& r) { return Runtime(r); });
  res.set_header("Cache-Control", "no-store");
  res.set_content(answer, "application/json");
}

void LoopbackWindow::Upload(const httplib::Request& req, httplib::Response& res) {
  std::string id = req.get_param_value("dialog");
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find(id);
    if (it == pending_.end() || it->second->done || it->second->kind != "file") {
      res.status = 404;
      res.set_content("no such open-file dialog", "text/plain");
      return;
    }
  }
  auto saved = [&]() -> base::Result<std::string> {
    std::lock_guard lock(mu_);
    if (upload_dir_.empty()) {
      std::error_code ec;
      std::string pattern = (std::filesystem::temp_directory_path(ec) / "brindle-upload-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) return base::Fail("failed to create the upload folder");
      upload_dir_ = pattern;
    }
    std::string folder = upload_dir_ + "/XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return base::Fail("failed to create the upload folder");
    std::string path = folder + "/" + SafeFileName(req.get_param_value("name"));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::Fail("failed to save the uploaded file");
    std::string_view rest = req.body;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return base::Fail("failed to save the uploaded file");
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) return base::Fail("failed to save the uploaded file");
    return path;
  }();
  if (!saved) {
    res.status = 500;
    res.set_content(saved.error().What(), "text/plain");
  }
  (void)FinishDialog(id, saved);
  if (saved) res.set_content(Json{{"path", *saved}}.dump(), "application/json");
}

base::Status LoopbackWindow::Serve() {
  auto token = RandomHex(32);
  if (!token) return base::Fail(token.error());
  token_ = *token;
  server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server_.set_payload_max_length(kMaxUpload);
  // One request per connection: an idle kept-alive connection would hold
  // the server's stop up for its whole keep-alive time.
  server_.set_keep_alive_max_count(1);
  Routes();
  int port = options_.loopback_port;
  if (port == 0) {
    port = server_.bind_to_any_port("127.0.0.1");
    if (port < 0) return base::Fail("webview: cannot listen on 127.0.0.1");
  } else if (!server_.bind_to_port("127.0.0.1", port)) {
    return base::Fail(base::Errorf("webview: cannot listen on 127.0.0.1:{}", port));
  }
  host_ = fmt::format("127.0.0.1:{}", port);
  origin_ = "http://" + host_;
  cookie_name_ = fmt::format("bridge_token_{}", port);

  std::thread listener([this] { server_.listen_after_bind(); });
  // stop() does nothing before the accept loop runs: wait for it, so that
  // an early Quit cannot leave the listener blocked for good.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string address = origin_ + "/?token=" + token_;
  // Opt-in, for tests that reach a program another one started (its output
  // goes nowhere they can read): the address also goes into a file of the
  // folder named.
  std::string address_file;
  if (const char* dir = std::getenv(kLoopbackAddressDirVariable); dir != nullptr && *dir != '\0') {
    auto written = WriteAddressFile(dir, address);
    if (!written) {
      server_.stop();
      listener.join();
      return base::Fail(written.error());
    }
    address_file = *written;
  }
  if (options_.on_loopback_ready) options_.on_loopback_ready(address);
  std::thread startup;
  if (options_.on_startup) startup = std::thread([this] { options_.on_startup(*this); });

  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stopping_; });
  }
  cv_.notify_all();
  server_.stop();
  listener.join();
  if (startup.joinable()) startup.join();
  if (options_.on_shutdown) options_.on_shutdown(*this);
  // The address names a server that is gone; its token stays secret.
  if (!address_file.empty()) ::unlink(address_file.c_str());
  std::string dir;
  {
    std::lock_guard lock(mu_);
    dir.swap(upload_dir_);
  }
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return base::Ok();
}

}  // namespace

base::Status RunLoopback(const WindowOptions& options, const Bridge& bridge) {
  auto window = std::make_shared<LoopbackWindow>(options, bridge);
  auto status = window->Serve();
  Retire(window);
  return status;
}

}  // namespace webview::internal
