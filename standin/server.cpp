#include "standin/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/format.h"
#include "standin/server_internal.h"

namespace standin {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kRecordsFile = "records.json";

bool EqualsFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// httplib adds the peer's addresses as headers; they were never sent.
bool IsPseudoHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

Json EmptyDb() {
  Json db = Json::object();
  db["format"] = 1;
  db["next_id"] = Json::object();
  for (const char* c : {"users", "macros", "groups", "devices", "images", "listings", "versions", "refresh_tokens"}) {
    db[c] = Json::object();
  }
  db["latest"] = Json{{"app_version", nullptr}, {"updater_version", nullptr}};
  return db;
}

base::Status WriteFileAtomically(const std::string& path, const std::string& data, mode_t mode) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return base::Fail(fmt::format("cannot write {}: {}", tmp, std::strerror(errno)));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return base::Fail(fmt::format("cannot write {}: {}", tmp, std::strerror(errno)));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return base::Fail(fmt::format("cannot write {}", tmp));
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return base::Fail(fmt::format("cannot rename {}: {}", tmp, std::strerror(errno)));
  }
  return base::Ok();
}

std::string ContentTypeOf(const std::string& name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && EqualsFold(std::string_view(name).substr(name.size() - ext.size()), ext);
  };
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".bmp")) return "image/bmp";
  return "application/octet-stream";
}

}  // namespace

std::string Exchange::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (EqualsFold(k, name)) return v;
  }
  return "";
}

std::string NowText() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool ContainsFold(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != haystack.end();
}

// ---- the call ----

void Server::Call::Reply(int status, const Json& answer) {
  res.status = status;
  res.set_content(answer.dump(), kJson);
}

void Server::Call::Refuse(int status, const std::string& message, Json details) {
  Reply(status, Json{{"details", std::move(details)}, {"message", message}});
}

std::optional<uint64_t> Server::Call::PathId(size_t group) {
  const std::string text = match[group].str();
  auto id = base::ParseInt(text);
  if (!id || *id < 1 || *id > 0xffffffffLL || text[0] == '+') {
    Refuse(404, fmt::format("no record with the identifier {}", text));
    return std::nullopt;
  }
  return static_cast<uint64_t>(*id);
}

bool Server::Call::ReadBody(const base::json::RecordReader& reader) {
  if (auto s = reader.Read(body); !s) {
    Refuse(400, s.error().What());
    return false;
  }
  return true;
}

std::string Server::Call::Query(const std::string& key) const { return req.get_param_value(key.c_str()); }

std::function<base::Status(const base::json::Node&)> OptionalInt(std::string what, std::optional<int64_t>* out) {
  return [what = std::move(what), out](const base::json::Node& n) -> base::Status {
    if (n.IsNull()) {
      out->reset();
      return base::Ok();
    }
    if (n.kind != base::json::Node::Kind::kNumber || !n.is_integer) {
      return base::Fail(base::json::MismatchError(n, what, "integer"));
    }
    *out = n.integer;
    return base::Ok();
  };
}

std::function<base::Status(const base::json::Node&)> AnyValue(std::optional<Json>* out) {
  return [out](const base::json::Node& n) -> base::Status {
    *out = ToJson(n);
    return base::Ok();
  };
}

std::function<base::Status(const base::json::Node&)> TextList(std::string what, std::vector<std::string>* out) {
  return [what = std::move(what), out](const base::json::Node& n) -> base::Status {
    out->clear();
    return base::json::ReadList(n, what, [&](const base::json::Node& item) -> base::Status {
      if (item.kind != base::json::Node::Kind::kString)
        return base::Fail(base::json::MismatchError(item, what, "string"));
      out->push_back(item.text);
      return base::Ok();
    });
  };
}

std::optional<Json> Paginate(Server::Call& call, std::vector<Json> rows) {
  int64_t page = 1;
  int64_t size = 10;
  for (auto [key, out] : {std::pair<const char*, int64_t*>{"page", &page}, {"page_size", &size}}) {
    std::string text = call.Query(key);
    if (text.empty()) continue;
    auto v = base::ParseInt(text);
    if (!v) {
      call.Refuse(400, fmt::format("{} must be a whole number, not \"{}\"", key, text));
      return std::nullopt;
    }
    *out = *v;
  }
  if (page < 1) page = 1;
  if (size < 1) size = 10;
  size = std::min<int64_t>(size, 100);
  const int64_t total = static_cast<int64_t>(rows.size());
  const int64_t pages = (total + size - 1) / size;
  Json out_rows = Json::array();
  for (int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i) out_rows.push_back(std::move(rows[i]));
  return Json{{"rows", std::move(out_rows)},
              {"page", page},
              {"page_size", size},
              {"total_pages", pages},
              {"total_rows", total}};
}

bool SortRows(Server::Call& call, std::vector<Json>* rows, const std::vector<std::string>& allowed,
              const std::string& fallback) {
  std::string sort = call.Query("sort");
  if (sort.empty()) sort = fallback;
  bool descending = !sort.empty() && sort[0] == '-';
  std::string key = descending ? sort.substr(1) : sort;
  if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
    call.Refuse(400, fmt::format("cannot sort by \"{}\"", sort));
    return false;
  }
  // Records are numbered in the order they were made: the identifier orders
  // them by creation even within one second.
  if (key == "created_at") key = "id";
  std::stable_sort(rows->begin(), rows->end(), [&](const Json& a, const Json& b) {
    const Json& x = a.contains(key) ? a[key] : Json();
    const Json& y = b.contains(key) ? b[key] : Json();
    bool less;
    if (x.is_string() && y.is_string()) {
      std::string p = x.get<std::string>();
      std::string q = y.get<std::string>();
      std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
      std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return std::tolower(c); });
      less = descending ? q < p : p < q;
    } else {
      less = descending ? y < x : x < y;
    }
    return less;
  });
  return true;
}

// ---- records ----

Json& Handlers::Collection(Server& s, const std::string& name) {
  if (!s.db_.contains(name) || !s.db_[name].is_object()) s.db_[name] = Json::object();
  return s.db_[name];
}

uint64_t Handlers::NextId(Server& s, const std::string& kind) {
  Json& next = s.db_["next_id"];
  // Macros and subroutines share one numbering: a subroutine is saved
  // through the macro path under its own identifier.
  uint64_t id = next.contains(kind) ? next[kind].get<uint64_t>() : 1;
  next[kind] = id + 1;
  return id;
}

Json* Handlers::Find(Server& s, const std::string& kind, uint64_t id) {
  Json& c = Collection(s, kind);
  auto it = c.find(fmt::format("{}", id));
  return it == c.end() ? nullptr : &*it;
}

bool Handlers::Commit(Server::Call& call) {
  if (auto st = call.server.Save(); !st) {
    call.Refuse(500, "the records could not be saved: " + st.error().What());
    return false;
  }
  return true;
}

void Handlers::Add(Server& s, std::string method, std::string path, bool auth, std::function<void(Server::Call&)> h) {
  s.routes_.push_back(Server::Route{std::move(method), std::regex(path), auth, std::move(h)});
}

base::Result<Json> Handlers::IssueTokens(Server& s, uint64_t user, bool with_refresh) {
  // Expired sessions and codes are swept now and then, so that a server that
  // runs for long does not keep them all.
  const auto now = std::chrono::system_clock::now();
  if (s.access_.size() > 1000) std::erase_if(s.access_, [&](const auto& e) { return e.second.expires <= now; });
  if (s.codes_.size() > 100) std::erase_if(s.codes_, [&](const auto& e) { return e.second.expires <= now; });
  auto access = RandomHex(32);
  auto id = RandomHex(32);
  if (!access || !id) return base::Fail("the system's random source failed");
  s.access_[Sha256Hex(*access)] = Server::Session{user, now + s.options_.access_token_lifetime};
  Json out{{"access_token", *access},
           {"id_token", *id},
           {"token_type", "Bearer"},
           {"expires_in", static_cast<int64_t>(s.options_.access_token_lifetime.count())}};
  if (with_refresh) {
    auto refresh = RandomHex(48);
    if (!refresh) return base::Fail(refresh.error());
    Collection(s, "refresh_tokens")[Sha256Hex(*refresh)] = Json{{"user", user}, {"created_at", NowText()}};
    out["refresh_token"] = *refresh;
  }
  return out;
}

Json Handlers::UserDto(const Json& user) {
  return Json{{"belongs_to", user.value("belongs_to", Json())},
              {"email", user.value("email", "")},
              {"first_name", user.value("first_name", "")},
              {"last_name", user.value("last_name", "")},
              {"id", user.value("id", 0)}};
}

// ---- the server ----

Server::Server(ServerOptions options) : options_(std::move(options)) {}

base::Result<std::unique_ptr<Server>> Server::Start(ServerOptions options) {
  if (options.data_dir.empty()) return base::Fail("the stand-in needs a data folder");
  std::error_code ec;
  for (const char* sub : {"", "/images", "/downloads"}) {
    std::filesystem::create_directories(options.data_dir + sub, ec);
    if (ec) return base::Fail(fmt::format("cannot create {}{}: {}", options.data_dir, sub, ec.message()));
  }
  std::unique_ptr<Server> s(new Server(std::move(options)));
  std::vector<std::string> hosts = s->options_.extra_hosts;
  if (s->options_.listen_host != "0.0.0.0") hosts.push_back(s->options_.listen_host);
  auto tls = EnsureTlsFiles(s->options_.data_dir + "/tls", hosts);
  if (!tls) return base::Fail(base::Wrapf(tls.error(), "TLS set-up failed: "));
  s->tls_ = *tls;
  if (auto st = s->Load(); !st) return base::Fail(st.error());

  s->AddRoutes();
  auto http = std::make_unique<httplib::SSLServer>(s->tls_.cert_file.c_str(), s->tls_.key_file.c_str());
  if (!http->is_valid()) return base::Fail("cannot load the server certificate " + s->tls_.cert_file);
  Server* self = s.get();
  auto dispatch = [self](const httplib::Request& req, httplib::Response& res) { self->Dispatch(req, res); };
  http->Get(".*", dispatch).Post(".*", dispatch).Put(".*", dispatch).Patch(".*", dispatch).Delete(".*", dispatch);
  http->set_payload_max_length(32u << 20);
  http->set_read_timeout(std::chrono::seconds(30));
  http->set_write_timeout(std::chrono::seconds(30));
  // The library's default adds SO_REUSEPORT, with which a second stand-in on
  // a taken port starts as well and the kernel splits the connections
  // between the two: a taken port must be refused instead.
  http->set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s->http_ = std::move(http);
  if (s->options_.port == 0) {
    s->port_ = s->http_->bind_to_any_port(s->options_.listen_host);
  } else if (s->http_->bind_to_port(s->options_.listen_host, s->options_.port)) {
    s->port_ = s->options_.port;
  }
  if (s->port_ <= 0) {
    return base::Fail(fmt::format("cannot listen on {}:{}", s->options_.listen_host, s->options_.port));
  }
  s->thread_ = std::thread([self] { self->http_->listen_after_bind(); });
  while (!s->http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s;
}

Server::~Server() {
  stop_.Cancel();
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string Server::Host() const {
  return fmt::format("{}:{}", options_.listen_host == "0.0.0.0" ? "127.0.0.1" : options_.listen_host, port_);
}

std::string Server::Url(std::string_view path) const { return fmt::format("https://{}{}", Host(), path); }

void Server::Print(const std::string& line) {
  if (options_.console) {
    options_.console(line);
  } else {
    std::cout << line << std::endl;
  }
}

base::Status Server::Load() {
  const std::string path = options_.data_dir + "/" + kRecordsFile;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    db_ = EmptyDb();
    return base::Ok();
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = ParseJson(text.str());
  // A damaged file is never written over: the records in it stay for repair.
  if (!parsed) return base::Fail(base::Wrapf(parsed.error(), "cannot read {}: ", path));
  if (!parsed->is_object()) return base::Fail(fmt::format("cannot read {}: not a JSON object", path));
  db_ = EmptyDb();
  for (auto& [key, value] : parsed->items()) db_[key] = value;
  return base::Ok();
}

base::Status Server::Save() { return WriteFileAtomically(options_.data_dir + "/" + kRecordsFile, db_.dump(1), 0600); }

void Server::AddFault(Fault fault) {
  std::lock_guard lock(faults_mu_);
  fault_paths_.emplace_back(fault.path);
  faults_.push_back(std::move(fault));
}

void Server::ClearFaults() {
  std::lock_guard lock(faults_mu_);
  faults_.clear();
  fault_paths_.clear();
}

std::vector<Exchange> Server::Requests() const {
  std::lock_guard lock(faults_mu_);
  return exchanges_;
}

void Server::ClearRequests() {
  std::lock_guard lock(faults_mu_);
  exchanges_.clear();
}

std::optional<std::string> Server::LastCode(const std::string& email) const {
  std::lock_guard lock(mu_);
  std::string key = email;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = mailbox_.find(key);
  if (it == mailbox_.end()) return std::nullopt;
  return it->second;
}

void Server::ExpireAccessTokens() {
  std::lock_guard lock(mu_);
  access_.clear();
}

base::Status Server::SetLatestVersions(Json app_version, Json updater_version) {
  std::lock_guard lock(mu_);
  db_["latest"] = Json{{"app_version", std::move(app_version)}, {"updater_version", std::move(updater_version)}};
  return Save();
}

base::Status Server::PublishDownload(const std::string& name, const std::string& bytes) {
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
    return base::Fail(fmt::format("not a plain file name: {}", name));
  }
  return WriteFileAtomically(options_.data_dir + "/downloads/" + name, bytes, 0644);
}

void Server::Dispatch(const httplib::Request& req, httplib::Response& res) {
  Exchange record;
  record.method = req.method;
  record.path = req.path;
  if (size_t mark = req.target.find('?'); mark != std::string::npos) record.query = req.target.substr(mark + 1);
  for (const auto& [name, value] : req.headers) {
    if (!IsPseudoHeader(name)) record.headers.emplace_back(name, value);
  }
  if (!req.is_multipart_form_data()) record.body = req.body;

  std::optional<Fault> fault;
  {
    std::lock_guard lock(faults_mu_);
    for (size_t i = 0; i < faults_.size(); ++i) {
      Fault& f = faults_[i];
      if (f.times == 0) continue;
      if (f.method != "*" && f.method != req.method) continue;
      if (!std::regex_match(req.path, fault_paths_[i])) continue;
      if (f.times > 0) --f.times;
      fault = f;
      break;
    }
  }
  auto finish = [&] {
    if (!options_.record_requests) return;
    record.status = res.status;
    record.response_body = res.body;
    std::lock_guard lock(faults_mu_);
    constexpr size_t kMaxRecorded = 10000;
    if (exchanges_.size() >= kMaxRecorded) exchanges_.erase(exchanges_.begin(), exchanges_.begin() + kMaxRecorded / 10);
    exchanges_.push_back(std::move(record));
  };

  if (fault && fault->delay.count() > 0 && !stop_.WaitFor(fault->delay)) {
    res.status = 503;
    res.set_content(R"({"details":{},"message":"the server is stopping"})", kJson);
    finish();
    return;
  }
  if (fault && fault->status != 0) {
    res.status = fault->status;
    res.set_content(fault->body.empty() ? "{}" : fault->body, kJson);
    finish();
    return;
  }
  if (fault && fault->drop) {
    res.status = 200;
    // The head goes out with a length that no byte follows: the client
    // sees the connection close in the middle of the answer.
    res.set_content_provider(64, kJson, [](size_t, size_t, httplib::DataSink&) { return false; });
    finish();
    return;
  }

  Call call{*this, req, res, {}, 0, {}};
  Serve(call);
  if (fault && fault->malformed) {
    std::string cut = res.body.substr(0, res.body.size() / 2);
    res.body = cut.empty() ? "{" : cut;
    res.set_header("Content-Type", kJson);
  }
  if (res.status == -1 && res.body.empty()) res.status = 200;
  finish();
}

void Server::Serve(Call& call) {
  const httplib::Request& req = call.req;
  const Route* route = nullptr;
  bool path_known = false;
  std::smatch match;
  for (const Route& r : routes_) {
    if (!std::regex_match(req.path, match, r.path)) continue;
    path_known = true;
    if (r.method == req.method || (r.method == "GET" && req.method == "HEAD")) {
      route = &r;
      break;
    }
  }
  if (route == nullptr) {
    call.Refuse(path_known ? 405 : 404, path_known ? fmt::format("{} is not allowed on {}", req.method, req.path)
                                                   : fmt::format("no such path: {}", req.path));
    return;
  }
  call.match = std::move(match);

  // Every /api/ body is JSON (the workbench sends "null" when it has none),
  // except the multipart image upload.
  if (req.path.rfind("/api/", 0) == 0 && !req.is_multipart_form_data() && !req.body.empty()) {
    auto node = base::json::Parse(req.body, 256);
    if (!node) {
      call.Refuse(400, "the body is not JSON: " + node.error().What());
      return;
    }
    call.body = std::move(*node);
  }

  std::lock_guard lock(mu_);
  if (route->auth) {
    std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    std::string token = header.rfind(kBearer, 0) == 0 ? header.substr(kBearer.size()) : "";
    auto it = token.empty() ? access_.end() : access_.find(Sha256Hex(token));
    if (it == access_.end() || it->second.expires <= std::chrono::system_clock::now()) {
      if (it != access_.end()) access_.erase(it);
      call.Refuse(401, token.empty() ? "sign-in required" : "the access token is not valid or has expired",
                  Json{{"code", token.empty() ? "token_missing" : "token_invalid"}});
      return;
    }
    const Json* user = Handlers::Find(*this, "users", it->second.user);
    if (user == nullptr) {
      call.Refuse(401, "the access token is not valid or has expired", Json{{"code", "token_invalid"}});
      return;
    }
    if (!user->value("active", false)) {
      call.Refuse(401, "the account is not activated yet", Json{{"code", "user_requires_activation_otp"}});
      return;
    }
    call.user = it->second.user;
  }
  route->handler(call);
}

void Server::AddRoutes() {
  Handlers::Users(*this);
  Handlers::Macros(*this);
  Handlers::Groups(*this);
  Handlers::Marketplace(*this);
  Handlers::Identity(*this);

  // Files: the users' images (by an unguessable name) and update downloads.
  auto serve_file = [](Call& call, const std::string& path, const std::string& type_from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      call.Refuse(404, "no such file");
      return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    call.res.set_content(bytes.str(), ContentTypeOf(type_from));
  };
  Handlers::Add(*this, "GET", R"(/files/([0-9a-f]{32})/([^/]+))", false, [this, serve_file](Call& call) {
    for (const auto& [key, image] : Handlers::Collection(*this, "images").items()) {
      if (image.value("file", "") == call.match[1].str() + ".img") {
        serve_file(call, options_.data_dir + "/images/" + image.value("file", ""), image.value("file_name", ""));
        return;
      }
    }
    call.Refuse(404, "no such file");
  });
  Handlers::Add(*this, "GET", R"(/downloads/([A-Za-z0-9_][A-Za-z0-9._-]*))", false, [this, serve_file](Call& call) {
    serve_file(call, options_.data_dir + "/downloads/" + call.match[1].str(), call.match[1].str());
  });
}

}  // namespace standin
