#include "sdk/client.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "internal/utils/build_info.h"
#include "sdk/log_safety.h"
#include "sdk/request_id.h"

namespace sdk {

namespace {

using base::json::Node;
using internal::utils::Err;
using internal::utils::Level;

constexpr std::string_view kActivationCode = "user_requires_activation_otp";

// The body of a 401: {"details": {"code": ...}, "message": ...}.
struct UnauthorizedAnswer {
  std::string Code;
  std::string Message;
};

base::Status ReadUnauthorized(const Node& node, UnauthorizedAnswer* out) {
  base::json::RecordReader details("UnauthorizedAnswer.details");
  details.Text("code", &out->Code);
  base::json::RecordReader answer("UnauthorizedAnswer");
  answer.Custom("details", [&](const Node& n) { return details.Read(n); }).Text("message", &out->Message);
  return answer.Read(node);
}

ClientOptions WithDefaults(ClientOptions options) {
  if (options.Version.empty()) options.Version = std::string(internal::utils::ProgramVersion());
  if (!options.Clock) options.Clock = [] { return std::chrono::system_clock::now(); };
  return options;
}

std::string_view HostOf(std::string_view base_url) { return base_url.substr(0, base_url.find('/')); }

bool IsLoopbackIpv4(std::string_view s) {
  int parts = 0;
  int first = -1;
  while (!s.empty()) {
    size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    int value = -1;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255) {
      return false;
    }
    if (parts == 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
    if (s.empty()) return false;
  }
  return parts == 4 && first == 127;
}

std::mutex& SharedMutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

std::shared_ptr<Client>& SharedSlot() {
  static auto* slot = new std::shared_ptr<Client>();
  return *slot;
}

}  // namespace

TimePoint ExpiryAfter(TimePoint now, int64_t seconds) {
  constexpr int64_t kLimit = int64_t{1} << 32;  // some 136 years
  return now + std::chrono::seconds(std::clamp(seconds, -kLimit, kLimit));
}

bool IsLoopbackHost(std::string_view host) {
  host = HostOf(host);
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(1, close - 1);
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    host = host.substr(0, host.find(':'));
  }
  std::string lower;
  for (char c : host) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "localhost" || lower == "::1" || lower == "0:0:0:0:0:0:0:1") return true;
  return IsLoopbackIpv4(lower);
}

Client::Client(std::string base_url, webview::UiContext* ctx, ClientOptions options)
    : base_url_(std::move(base_url)),
      scheme_(options.Debug ? "http" : "https"),
      ctx_(ctx),
      options_(WithDefaults(std::move(options))),
      logger_(options_.WorkbenchLogger.With("service", "ApiClient")),
      user_agent_("Vorsk/" + options_.Version + "/windows"),
      plain_remote_(scheme_ == "http" && !IsLoopbackHost(base_url_)) {}

std::shared_ptr<Client> NewClient(std::string base_url, webview::UiContext* ctx, ClientOptions options) {
  auto client = std::make_shared<Client>(std::move(base_url), ctx, std::move(options));
  client->logger_.Info("Initialized API client",
                       {{"BaseUrl", client->BaseUrl()}, {"Version", client->options_.Version}});
  return client;
}

std::shared_ptr<Client> GetClient() {
  std::lock_guard lock(SharedMutex());
  return SharedSlot();
}

void SetClient(std::shared_ptr<Client> client) {
  std::lock_guard lock(SharedMutex());
  SharedSlot() = std::move(client);
}

std::string Client::AccessToken() const {
  std::lock_guard lock(mu_);
  return access_token_;
}

std::string Client::RefreshToken() const {
  std::lock_guard lock(mu_);
  return refresh_token_;
}

std::string Client::IdToken() const {
  std::lock_guard lock(mu_);
  return id_token_;
}

TimePoint Client::ExpiresAt() const {
  std::lock_guard lock(mu_);
  return expires_at_;
}

void Client::SetAccessToken(std::string token) {
  logger_.Debug("Setting access token");
  std::lock_guard lock(mu_);
  access_token_ = std::move(token);
  ++generation_;
}

void Client::SetRefreshToken(std::string token) {
  logger_.Debug("Setting refresh token");
  std::lock_guard lock(mu_);
  refresh_token_ = std::move(token);
  ++generation_;
}

void Client::SetIdToken(std::string token) {
  std::lock_guard lock(mu_);
  id_token_ = std::move(token);
}

void Client::SetExpiresAt(TimePoint when) {
  std::lock_guard lock(mu_);
  expires_at_ = when;
}

void Client::Logout() {
  {
    std::lock_guard lock(mu_);
    access_token_.clear();
    refresh_token_.clear();
    id_token_.clear();
    expires_at_ = TimePoint{};
    ++generation_;
  }
  Emit(kEventLogout);
}

Client::TokenCopy Client::CopyToken() const {
  std::lock_guard lock(mu_);
  return TokenCopy{access_token_, generation_};
}

void Client::Emit(std::string_view event) const {
  if (ctx_ != nullptr) ctx_->Emit(event);
}

std::string Client::GetRequestURL(const RequestOptions& options) const {
  std::string url = scheme_ + "://" + base_url_ + options.Path;
  if (options.Query) url += "?" + FormEncode(*options.Query);
  return url;
}

void Client::PrepareOutsideRequest(base::HttpRequest& request) const {
  request.connect_timeout = options_.ConnectTimeout;
  request.stall_timeout = options_.StallTimeout;
  request.ca_file = options_.CaFile;
  request.max_response_bytes = kMaxAnswerBytes;
}

base::HttpRequest Client::BaseRequest() const {
  base::HttpRequest request;
  PrepareOutsideRequest(request);
  request.follow_redirects = true;
  return request;
}

void Client::setHeaders(base::HttpRequest& request, const std::string& access_token) const {
  request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("Authorization", "Bearer " + access_token);
  request.headers.emplace_back("User-Agent", user_agent_);
}

base::Status Client::CheckTransport(const std::string& access_token) const {
  if (!plain_remote_ || access_token.empty()) return base::Ok();
  return base::Fail(base::Errorf(
      "refusing to send the access token over plain HTTP to {}: only a loopback host may be reached without TLS",
      HostOf(base_url_)));
}

base::Result<base::HttpResponse> Client::makeHttpRequest(const Call& call, const std::string& request_id,
                                                         const std::string& access_token, bool* body_started) {
  base::HttpRequest request = BaseRequest();
  request.method = call.Method;
  request.url = GetRequestURL(RequestOptions{call.Path, call.Query});
  if (!call.Body) {
    request.body = "null";
  } else {
    try {
      request.body = call.Body->dump();
    } catch (const std::exception& e) {
      base::Error err = base::Errorf("json: {}", e.what());
      logger_.Error("Error marshalling request body", {Err(err)});
      return base::Fail(std::move(err));
    }
  }
  if (auto ok = CheckTransport(access_token); !ok) {
    logger_.Error("Error creating request", {Err(ok.error())});
    return base::Fail(std::move(ok.error()));
  }
  setHeaders(request, access_token);
  request.headers.emplace_back("X-Request-Id", request_id);
  request.on_response = [body_started](const base::HttpResponse&) -> base::Status {
    *body_started = true;
    return base::Ok();
  };
  auto response = base::HttpDo(request);
  if (!response && !*body_started) logger_.Error("Error making request", {Err(response.error())});
  return response;
}

base::Result<RequestResponse<NoBody>> Client::makeRequestWithRetry(bool is_repeat, const Call& call,
                                                                   const AnswerReader& answer) {
  const std::string request_id = NewRequestId();
  const bool details = options_.Debug && logger_.Enabled(Level::kDebug);
  const std::string url = details ? GetRequestURL(RequestOptions{call.Path, call.Query}) : std::string();
  if (details) {
    std::vector<internal::utils::Field> fields = {{"method", call.Method}, {"url", url}, {"request_id", request_id}};
    if (call.Body && !call.SecretBody) {
      try {
        fields.push_back({"request_body", SafeBodyForLog(call.Body->dump())});
      } catch (const std::exception&) {
        // Not encodable: the exchange below reports it.
      }
    }
    logger_.Debug("Request details", fields);
  }

  TokenCopy token = CopyToken();
  bool body_started = false;
  auto response = makeHttpRequest(call, request_id, token.AccessToken, &body_started);
  if (!response && body_started) {
    return base::Fail(base::Error::Wrap("failed to read response body: ", std::move(response.error())));
  }
  if (!response) return base::Fail(std::move(response.error()));

  if (details) {
    logger_.Debug("Response details", {{"method", call.Method},
                                       {"url", url},
                                       {"status_code", response->status},
                                       {"response_body", SafeBodyForLog(response->body)}});
  }

  if (response->status == 401) {
    auto again = OnUnauthorized(is_repeat, response->body, call.Path, response->status, token.Generation);
    if (!again) return base::Fail(std::move(again.error()));
    return makeRequestWithRetry(true, call, answer);
  }

  if (answer) {
    auto root = base::json::Parse(response->body);
    if (!root) return base::Fail(base::Error::Wrap("failed to parse response body: ", std::move(root.error())));
    if (auto read = answer(*root); !read) {
      return base::Fail(base::Error::Wrap("failed to parse response body: ", std::move(read.error())));
    }
  }
  return RequestResponse<NoBody>{response->status, {}, std::move(response->body)};
}

base::Status Client::OnUnauthorized(bool is_repeat, const std::string& body, const std::string& path, int status,
                                    uint64_t generation) {
  if (is_repeat) return base::Fail("authentication failed after token refresh");
  // Only an answer that names the activation case stops here; anything else
  // (another code, an empty body, a proxy's page) is an expired sign-in.
  if (auto root = base::json::Parse(body); root && root->kind == Node::Kind::kObject) {
    UnauthorizedAnswer answer;
    if (ReadUnauthorized(*root, &answer) && answer.Code == kActivationCode) {
      logger_.Info("User requires activation OTP, prompting user to activate");
      Emit(kEventPromptActivationOtp);
      return base::Fail("user requires activation OTP");
    }
  }
  logger_.Info("Unauthorized, refreshing token", {{"url", path}, {"status_code", status}});
  std::lock_guard lock(refresh_mu_);
  bool superseded = false;
  auto refreshed = RefreshLocked(generation, &superseded);
  if (superseded) return base::Ok();
  return refreshed;
}

base::Status Client::RefreshOwnToken() {
  std::lock_guard lock(refresh_mu_);
  bool superseded = false;
  return RefreshLocked(CopyToken().Generation, &superseded);
}

base::Status Client::RefreshLocked(uint64_t generation, bool* superseded) {
  std::string refresh_token;
  {
    std::lock_guard lock(mu_);
    *superseded = generation_ != generation;
    refresh_token = refresh_token_;
  }
  if (*superseded) {
    logger_.Debug("Access token changed while the request was out, repeating with the new one");
    return base::Ok();
  }
  auto result = MakRefreshTokensRequest(refresh_token);
  bool applied = false;
  {
    std::lock_guard lock(mu_);
    // A sign-in or sign-out while the refresh was out wins over its outcome.
    if (generation_ != generation) {
      *superseded = true;
    } else if (!result) {
      access_token_.clear();
      refresh_token_.clear();
      id_token_.clear();
      expires_at_ = TimePoint{};
      ++generation_;
      applied = true;
    } else {
      access_token_ = result->AccessToken;
      id_token_ = result->IdToken;
      expires_at_ = ExpiryAfter(options_.Clock(), result->ExpiresIn);
      ++generation_;
      applied = true;
    }
  }
  if (!result) {
    if (applied) Emit(kEventLogout);
    return base::Fail(std::move(result.error()));
  }
  if (applied) logger_.Debug("Setting access token");
  return base::Ok();
}

base::Result<dto::CognitoAuthResult> Client::MakRefreshTokensRequest(const std::string& refresh_token) const {
  base::HttpRequest request;
  PrepareOutsideRequest(request);
  request.method = "POST";
  request.url = "https://" + options_.CognitoDomain + "/oauth2/token";
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = FormEncode(Query{{"client_id", {options_.CognitoClientId}},
                                  {"grant_type", {"refresh_token"}},
                                  {"refresh_token", {refresh_token}}});
  auto response = base::HttpDo(request);
  if (!response) return base::Fail(std::move(response.error()));
  auto tokens = dto::DecodeJson<dto::CognitoAuthResult>(response->body);
  if (!tokens) return base::Fail(std::move(tokens.error()));
  if (tokens->AccessToken.empty()) return base::Fail("failed to refresh tokens");
  return tokens;
}

}  // namespace sdk
