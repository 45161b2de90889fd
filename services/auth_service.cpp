/*
 * Signs users in at a Cognito endpoint, by password or through a browser redirect to a loopback
 * HTTP server, and hands the tokens to the API client. The hosted path crosses threads: starting
 * it opens a server and parks a state and PKCE verifier, the callback takes that pair out and
 * exchanges the code, and each server's own timer thread later stops it. mu_ guards the server
 * list and the pending pair, while a server's mu guards its deadline and flags; where both are
 * held, mu_ comes first. Servers are taken out of the list under mu_ but joined after it is
 * released, because a running callback may need mu_ to finish.
 */
#include "services/auth_service.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/json.h"
#include "dto/cognito.h"
#include "dto/json.h"
#include "sdk/form.h"
#include "templates/auth_result_html.h"

namespace services {

using Json = nlohmann::ordered_json;
using internal::utils::Err;
using internal::utils::Field;

// ---------------------------------------------------------------------------
// Helpers

std::string EncodeAuthState(const AuthState& state) {
  // ordered_json keeps insertion order, so the encoded text reads local_port, timestamp, nonce, as
  // in {"local_port":8080,"timestamp":1700000000,"nonce":"af"}.
  Json json{{"local_port", state.LocalPort}, {"timestamp", state.Timestamp}, {"nonce", state.Nonce}};
  return Base64Url(json.dump(), true);
}

namespace {

constexpr const char* kSuccessTitle = "Login Successful";
constexpr const char* kSuccessDescription = "You can close this window now.";
constexpr const char* kFailureTitle = "Login Failed";
constexpr const char* kFailureDescription = "Please try again.";

// Writes two lowercase digits per byte, high half first: the byte 0xAF gives "af", and a 16-byte
// nonce gives 32 characters.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a byte of 0x80 or more in a signed char would shift to a negative
  // index into kDigits.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Returns the 32 raw digest bytes, not hex, because the PKCE challenge is the base64 of the digest
// itself.
std::string Sha256(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

// Has the same shape as AuthServiceOptions::random, so InitiateGoogleSignIn can use either.
// RAND_bytes reports success only as 1; any other result becomes an error, so the zero-filled
// buffer is not handed out as random.
base::Result<std::string> SystemRandom(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    return base::Fail("the random source failed");
  }
  return out;
}

// Equal texts in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
  // The size test must come first, since CRYPTO_memcmp reads a.size() bytes from both buffers.
  // Only a difference in length ends the comparison early.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The inner cast is needed because std::tolower is undefined for negative values other than EOF,
// which a plain char can hold.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keys whose values are credentials: tokens, sessions, codes, secrets.
bool SecretKey(std::string_view key) {
  const std::string k = Lower(key);
  // The token type contains "token" but is no credential, so it has to be let through before the
  // substring tests.
  if (k == "tokentype" || k == "token_type") return false;
  // Substrings catch variants, so "AccessToken" and "refresh_token" both match. "code" must match
  // whole, otherwise harmless keys such as "statusCode" would be blanked as well.
  return k.find("token") != std::string::npos || k.find("session") != std::string::npos ||
         k.find("secret") != std::string::npos || k.find("password") != std::string::npos || k == "code";
}

// Walks the tree and edits it in place. A matching key loses its whole value, even an object or
// array, so nothing below it is visited; a scalar outside such a key stays as it is.
void Redact(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (SecretKey(it.key())) {
        it.value() = "[removed]";
      } else {
        Redact(it.value());
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) Redact(item);
  }
}

// The fields that stand for a raw provider answer in the log: the JSON with
// every credential's value removed under `key`, or, when it is not JSON,
// only its length and content type.
std::vector<Field> AnswerFields(std::string_view key, const base::HttpResponse& response) {
  auto node = base::json::Parse(response.body);
  if (!node) {
    // Text that does not parse has no keys to redact by, so none of it is logged.
    return {Field{"length", static_cast<uint64_t>(response.body.size())},
            Field{"contentType", response.Header("Content-Type")}};
  }
  Json json = dto::NodeToJson(*node);
  Redact(json);
  // The replace handler turns invalid UTF-8 into U+FFFD; with the strict one, dump would throw
  // while the answer is being logged.
  return {Field{std::string(key), json.dump(-1, ' ', false, Json::error_handler_t::replace)}};
}

// An address libcurl can be handed: a host and no blanks or control bytes.
base::Status CheckAddress(const std::string& url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end + 3 >= url.size() || url[scheme_end + 3] == '/') {
    return base::Fail(base::Errorf("parse \"{}\": missing host", base::RedactUrl(url)));
  }
  // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fall
  // under the 0x20 limit.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      return base::Fail(base::Errorf("parse \"{}\": invalid character in address", base::RedactUrl(url)));
    }
  }
  return base::Ok();
}

// ---- The result page: "{{.Name}}" placeholders, values HTML-escaped.

struct PageTemplate {
  struct Piece {
    bool placeholder = false;
    std::string text;  // literal text or the value's name
  };
  // Kept in page order, so rendering is one pass that joins them.
  std::vector<Piece> pieces;
};

// Cuts the text at each "{{" and "}}": "Hi {{.Name}}!" becomes the literal "Hi ", the placeholder
// "Name" and the literal "!". An empty text gives no pieces and is not an error.
base::Result<PageTemplate> ParseTemplate(std::string_view text) {
  PageTemplate out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      out.pieces.push_back({false, std::string(text.substr(pos))});
      break;
    }
    // A placeholder at the very start, or right after another, has no text before it, so no empty
    // piece is stored.
    if (open > pos) out.pieces.push_back({false, std::string(text.substr(pos, open - pos))});
    const size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return base::Fail(base::Errorf("template: unclosed action at {}", open));
    std::string_view action = text.substr(open + 2, close - open - 2);
    while (!action.empty() && action.front() == ' ') action.remove_prefix(1);
    while (!action.empty() && action.back() == ' ') action.remove_suffix(1);
    // Only a dot followed by ASCII letters or digits is accepted. The length test rejects a lone
    // ".", and an action such as "{{if .X}}" fails on its first character.
    bool ok = action.size() > 1 && action.front() == '.';
    for (size_t i = 1; ok && i < action.size(); ++i) ok = std::isalnum(static_cast<unsigned char>(action[i])) != 0;
    if (!ok) return base::Fail(base::Errorf("template: bad action \"{}\"", action));
    out.pieces.push_back({true, std::string(action.substr(1))});
    pos = close + 2;
  }
  return out;
}

// Works character by character in one pass, so the "&" of an entity it has just written is not
// escaped again: "a<b" gives "a&lt;b". Both quote kinds are covered, so a value cannot end a
// quoted attribute.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        // These three bytes are U+FFFD in UTF-8, standing in for a NUL.
        out += "\xEF\xBF\xBD";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Literal pieces go out unchanged and only values are escaped. A placeholder without a value fails
// the whole page, while a value the page does not use is ignored.
base::Result<std::string> RenderTemplate(const PageTemplate& page, const std::map<std::string, std::string>& values) {
  std::string out;
  for (const auto& piece : page.pieces) {
    if (!piece.placeholder) {
      out += piece.text;
      continue;
    }
    auto it = values.find(piece.text);
    if (it == values.end()) return base::Fail(base::Errorf("template: no value for \"{}\"", piece.text));
    out += HtmlEscape(it->second);
  }
  return out;
}

}  // namespace

base::Result<std::string> RenderAuthResult(std::string_view title, std::string_view description) {
  auto page = ParseTemplate(templates::kAuthResultHtml);
  if (!page) return base::Fail(std::move(page.error()));
  return RenderTemplate(*page, {{"ResultTitle", std::string(title)}, {"ResultDescription", std::string(description)}});
}

// ---------------------------------------------------------------------------
// The loopback servers

struct AuthService::LocalServer {
  // The serve thread runs this server's accept loop, and timerLoop stops it.
  std::unique_ptr<httplib::Server> http;
  int port = 0;
  // Joined in a chain: timerLoop joins serve, and closeServer joins timer. Both must be joined
  // before the struct is destroyed, since destroying a joinable std::thread ends the process.
  std::thread serve;
  std::thread timer;

  // Guards deadline, closing and closed once the threads run.
  std::mutex mu;
  std::condition_variable cv;
  std::chrono::steady_clock::time_point deadline;
  bool closing = false;  // asked to close now
  bool closed = false;   // serving has ended
  // Atomic because StartLocalServer polls it without taking mu.
  std::atomic<bool> serving_ended{false};

  // Closes the server `delay` from now unless it closes earlier.
  void CloseWithin(std::chrono::milliseconds delay) {
    std::lock_guard lock(mu);
    // The minimum lets a callback only shorten the server's life. With the default times, a
    // callback 10 seconds after opening moves the close to 70 seconds, but one at 4:30 leaves it
    // at 5:00, and a second callback cannot extend it.
    deadline = std::min(deadline, std::chrono::steady_clock::now() + delay);
    // The timer is asleep until the old deadline and has to wake to see the new one.
    cv.notify_all();
  }
};

AuthService::AuthService() : AuthService(AuthServiceOptions{}) {}

// The logger is read from options_, not from the parameter, which has already been moved from.
// This depends on options_ being declared before logger_.
AuthService::AuthService(AuthServiceOptions options)
    : options_(std::move(options)),
      logger_(options_.logger ? *options_.logger : utils::GetLogger().With("service", "AuthService")) {
  // users_ ends up non-null either way. A loader passed in stays the caller's and must outlive
  // this service.
  if (options_.users == nullptr) own_users_ = std::make_unique<UserService>();
  users_ = options_.users != nullptr ? options_.users : own_users_.get();
}

// The server threads use this object, so they have to be joined before its members go. Swapping
// the list out first lets the joins run without mu_, which a callback still in progress may want.
AuthService::~AuthService() {
  std::vector<std::shared_ptr<LocalServer>> all;
  {
    std::lock_guard lock(mu_);
    all.swap(servers_);
    server_.reset();
  }
  for (auto& s : all) closeServer(*s);
}

// Ownership passes to the caller.
AuthService* NewAuthService() { return new AuthService(); }

// May yield null, so callers test the result before using it.
std::shared_ptr<sdk::Client> AuthService::client() const {
  return options_.client ? options_.client() : sdk::GetClient();
}

utils::CognitoConfig AuthService::cognito() const {
  return options_.cognito ? *options_.cognito : utils::Config().Cognito;
}

std::chrono::system_clock::time_point AuthService::now() const {
  return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

// Without a UI context the event is dropped, not queued.
void AuthService::emit(std::string_view event) const {
  if (auto* ctx = ctx_.Get()) ctx->Emit(event);
}

utils::CognitoConfig AuthService::GetCognitoConfig() const { return cognito(); }

void AuthService::storeTokens(const std::string& access, const std::string& refresh, const std::string& id,
                              int64_t expires_in) {
  auto api = client();
  if (!api) return;
  api->SetAccessToken(access);
  api->SetRefreshToken(refresh);
  api->SetIdToken(id);
  // The provider sends a lifetime, not an instant; counting it from now() lets an injected clock
  // decide the expiry.
  api->SetExpiresAt(sdk::ExpiryAfter(now(), expires_in));
}

// ---------------------------------------------------------------------------
// E-mail and password

base::Status AuthService::LoginWithEmailAndPassword(const std::string& email, const std::string& password) {
  const utils::CognitoConfig cfg = cognito();
  const std::string url = "https://" + cfg.AuthUrl;

  dto::CognitoLoginRequest login;
  login.AuthParameters.USERNAME = email;
  login.AuthParameters.PASSWORD = password;
  login.ClientId = cfg.ClientId;
  login.AuthFlow = "USER_PASSWORD_AUTH";
  std::string body;
  try {
    // The strict handler throws on invalid UTF-8, so a password with broken bytes ends in an error
    // instead of being sent in altered form.
    body = dto::ToJson(login).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    base::Error err(std::string("json: ") + e.what());
    logger_.Error("Failed to marshal data", {Err(err)});
    return base::Fail(std::move(err));
  }

  base::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}};
  request.body = std::move(body);
  auto api = client();
  // One branch covers both causes; if both apply, the address error is the one reported.
  if (auto st = CheckAddress(url); !st || !api) {
    base::Error err = st ? base::Error("the API client is not set up") : st.error();
    logger_.Error("Failed to create request", {Err(err)});
    return base::Fail(std::move(err));
  }
  api->PrepareOutsideRequest(request);

  auto response = base::HttpDo(request);
  if (!response) {
    logger_.Error("Failed to send request", {Err(response.error())});
    return base::Fail(std::move(response.error()));
  }

  // A refusal with a JSON object as its body returns Ok, and the caller learns of it from the
  // event. Only a body that is not such an object turns into an error status.
  if (response->status != 200) {
    emit(kEventLoginFailed);
    logger_.Error("Failed to login with email and password",
                  {{"status", response->status_text}, {"statusCode", response->status}});
    auto node = base::json::Parse(response->body);
    base::Status decoded = base::Ok();
    if (!node) {
      decoded = base::Fail(std::move(node.error()));
    } else if (node->kind != base::json::Node::Kind::kObject) {
      decoded = base::Fail(base::json::MismatchError(*node, "error response", "object"));
    }
    if (!decoded) logger_.Error("Failed to parse error response", {Err(decoded.error())});
    std::vector<Field> fields;
    if (decoded) {
      fields = AnswerFields("error", *response);
    } else {
      fields = {Field{"length", static_cast<uint64_t>(response->body.size())},
                Field{"contentType", response->Header("Content-Type")}};
    }
    logger_.Error("Response body", fields);
    return decoded;
  }

  logger_.Info("Response received", {{"status", response->status_text},
                                     {"statusCode", response->status},
                                     {"contentType", response->Header("Content-Type")}});
  auto tokens = dto::DecodeJson<dto::CognitoAuthTokenResponse>(response->body);
  if (!tokens) {
    logger_.Error("Failed to parse response", {Err(tokens.error())});
    logger_.Debug("Response Body", AnswerFields("Raw Response", *response));
    return base::Fail(std::move(tokens.error()));
  }
  const auto& result = tokens->AuthenticationResult;
  logger_.Info("Response", {{"tokenType", result.TokenType}, {"expiresIn", result.ExpiresIn}});

  // A 200 answer can still carry no token. That counts as a failed login and is reported through
  // the event, with an Ok status.
  if (result.AccessToken.empty()) {
    emit(kEventLoginFailed);
    logger_.Debug("Response Body", AnswerFields("Raw Response", *response));
    logger_.Error("Failed to get access token");
    return base::Ok();
  }
  // Tokens are stored before the user is loaded and the event goes out, so a listener that calls
  // the API at once finds them in the client. A failure to load the user is only logged; the login
  // stands.
  storeTokens(result.AccessToken, result.RefreshToken, result.IdToken, result.ExpiresIn);
  if (auto st = users_->ensureCurrentUser(); !st) logger_.Error("Failed to ensure current user", {Err(st.error())});
  logger_.Info("Login successful");
  emit(kEventLoginSuccessful);
  return base::Ok();
}

// ---------------------------------------------------------------------------
// Sign-up and sign-out

base::Status AuthService::SignupWithEmailAndPassword(const dto::SignupDto& request) {
  auto api = client();
  if (!api) return base::Fail("the API client is not set up");
  // The prompt for the activation code is sent only after the request succeeded.
  if (auto st = api->MakeSignupReq(request); !st) return st;
  emit(sdk::kEventPromptActivationOtp);
  return base::Ok();
}

base::Status AuthService::Logout() {
  // The cached user is dropped even when there is no client to sign out.
  if (auto api = client()) api->Logout();
  UserService::DropCurrentUser();
  return base::Ok();
}

// ---------------------------------------------------------------------------
// The hosted sign-in

base::Result<std::string> AuthService::InitiateGoogleSignIn() {
  // The server comes first because its port is part of the state. From here on, a failure has to
  // stop it again.
  auto port = StartLocalServer();
  if (!port) return base::Fail(std::move(port.error()));

  auto random = options_.random ? options_.random : SystemRandom;
  auto nonce = random(16);
  // The second draw happens only if the first succeeded; otherwise the first error is carried
  // along.
  auto secret = nonce ? random(32) : base::Result<std::string>(base::Fail(nonce.error()));
  // Sizes are checked too, since an injected source may succeed with too few bytes.
  if (!nonce || !secret || nonce->size() != 16 || secret->size() != 32) {
    StopLocalServer();
    return base::Fail(!nonce ? nonce.error() : !secret ? secret.error() : base::Error("the random source failed"));
  }
  const int64_t timestamp = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  const std::string state = EncodeAuthState(AuthState{*port, timestamp, Hex(*nonce)});
  // 32 bytes become 43 characters without padding.
  const std::string verifier = Base64Url(*secret, false);
  // The hash covers the verifier's base64 text, not the 32 raw bytes, because that text is what
  // the provider receives and hashes in the exchange.
  const std::string challenge = Base64Url(Sha256(verifier), false);
  {
    // Stored before the address is returned, so a callback cannot arrive ahead of it. A newer
    // sign-in overwrites the pair, after which the older one's callback no longer matches.
    std::lock_guard lock(mu_);
    pending_state_ = state;
    pending_verifier_ = verifier;
  }
  // The state is a one-time credential of this sign-in: its parts, not it.
  logger_.Info("State", {{"localPort", *port}, {"timestamp", timestamp}});

  const utils::CognitoConfig cfg = cognito();
  // redirect_uri has to equal the one exchange() sends later, so both read RedirectSignIn.
  sdk::Query query{
      {"client_id", {cfg.ClientId}},          {"code_challenge", {challenge}},
      {"code_challenge_method", {"S256"}},    {"identity_provider", {"Google"}},
      {"redirect_uri", {cfg.RedirectSignIn}}, {"response_type", {"code"}},
      {"scope", {"email openid profile"}},    {"state", {state}},
  };
  return "https://" + cfg.Domain + "/oauth2/authorize?" + sdk::FormEncode(query);
}

base::Result<int> AuthService::StartLocalServer() {
  auto server = std::make_shared<LocalServer>();
  server->http = std::make_unique<httplib::Server>();
  // One request per connection: closing never waits on an idle browser.
  server->http->set_keep_alive_max_count(1);
  // The handler lives inside the server it refers to; a shared_ptr here would form a cycle and
  // keep the server from being freed.
  std::weak_ptr<LocalServer> weak = server;
  server->http->Get(std::string(kCallbackPath), [this, weak](const httplib::Request& req, httplib::Response& res) {
    if (auto self = weak.lock()) handleCallback(self, req, res);
  });

  // Cleared so that a failed bind does not report a leftover error from some earlier call.
  errno = 0;
  int port = -1;
  if (options_.listen_port != 0) {
    port = server->http->bind_to_port("127.0.0.1", options_.listen_port) ? options_.listen_port : -1;
  } else {
    port = server->http->bind_to_any_port("127.0.0.1");
  }
  if (port <= 0) {
    const int err = errno;
    base::Error cause(fmt::format("listen tcp 127.0.0.1:{}: {}", options_.listen_port,
                                  err != 0 ? std::strerror(err) : "cannot bind"));
    return base::Fail(base::Error::Wrap("failed to start listener: ", std::move(cause)));
  }
  server->port = port;
  // Set before either thread starts, so no lock is needed yet.
  server->deadline = std::chrono::steady_clock::now() + options_.abandon_timeout;

  httplib::Server* http = server->http.get();
  // Raw pointers are enough here: the timer thread holds a shared_ptr and joins this thread before
  // letting go of it.
  server->serve = std::thread([server_raw = server.get(), http] {
    const bool ok = http->listen_after_bind();
    // Set before the lock and on failure too, so the start-up poll below ends even if the server
    // never runs.
    server_raw->serving_ended = true;
    std::lock_guard lock(server_raw->mu);
    // closing tells a requested stop from an unexpected one; only the latter is printed.
    if (!ok && !server_raw->closing) std::printf("HTTP server error: %s\n", "the server stopped accepting");
    std::fflush(stdout);
  });
  // Until the loop runs, a stop would not reach it.
  while (!http->is_running() && !server->serving_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server->timer = std::thread([this, server] { timerLoop(server); });

  std::shared_ptr<LocalServer> previous;
  std::vector<std::shared_ptr<LocalServer>> done;
  {
    std::lock_guard lock(mu_);
    // Reaping comes first. If the latest server has already closed itself, it moves to done and
    // the search below misses it, so it is not closed twice.
    reapLocked(&done);
    if (server_) {
      auto it = std::find(servers_.begin(), servers_.end(), server_);
      if (it != servers_.end()) {
        previous = server_;
        servers_.erase(it);
      }
    }
    server_ = server;
    servers_.push_back(server);
  }
  // Must run after mu_ is released: the join waits for a callback in progress, and that callback
  // may be waiting for mu_.
  if (previous) closeServer(*previous);
  for (auto& s : done) closeServer(*s);

  std::printf("Local server started on port %d\n", port);
  std::fflush(stdout);
  return port;
}

void AuthService::timerLoop(std::shared_ptr<LocalServer> server) {
  {
    std::unique_lock lock(server->mu);
    // The loop covers spurious wake-ups and a deadline that CloseWithin moved while the thread
    // slept.
    while (!server->closing && std::chrono::steady_clock::now() < server->deadline) {
      server->cv.wait_until(lock, server->deadline);
    }
    // Set before stop(), so the serve thread sees that its end was requested.
    server->closing = true;
  }
  // Stopping and joining happen without the server's mu, because a running callback takes it in
  // CloseWithin and the serve thread takes it on its way out.
  server->http->stop();
  if (server->serve.joinable()) server->serve.join();
  std::lock_guard lock(server->mu);
  // Set only after the join, so a server seen as closed has no serving left and joining its timer
  // is brief.
  server->closed = true;
}

// The caller holds mu_. This only moves closed servers into done; the caller joins them after
// unlocking.
void AuthService::reapLocked(std::vector<std::shared_ptr<LocalServer>>* done) {
  for (auto it = servers_.begin(); it != servers_.end();) {
    bool closed;
    {
      std::lock_guard lock((*it)->mu);
      closed = (*it)->closed;
    }
    if (closed) {
      done->push_back(*it);
      it = servers_.erase(it);
    } else {
      ++it;
    }
  }
}

// Wakes the timer and waits for it, which also covers the serve thread. Callers first take the
// server out of servers_ under mu_, so a single thread performs the join. A callback must not call
// this, as it would wait for itself.
void AuthService::closeServer(LocalServer& server) {
  {
    std::lock_guard lock(server.mu);
    server.closing = true;
    server.cv.notify_all();
  }
  if (server.timer.joinable()) server.timer.join();
}

// Taken out under mu_ and closed after it is released, as in StartLocalServer. With no current
// server, server_ is null, the search finds nothing and the call has no effect.
void AuthService::StopLocalServer() {
  std::shared_ptr<LocalServer> current;
  {
    std::lock_guard lock(mu_);
    auto it = std::find(servers_.begin(), servers_.end(), server_);
    if (server_ && it != servers_.end()) {
      current = server_;
      servers_.erase(it);
    }
    server_.reset();
  }
  if (current) closeServer(*current);
}

int AuthService::OpenServers() const {
  std::lock_guard lock(mu_);
  int open = 0;
  for (const auto& s : servers_) {
    std::lock_guard server_lock(s->mu);
    // A server that is shutting down but still listed counts as open until its timer marks it
    // closed.
    if (!s->closed) ++open;
  }
  return open;
}

void AuthService::handleCallback(const std::shared_ptr<LocalServer>& server, const httplib::Request& req,
                                 httplib::Response& res) {
  // httplib gives an empty string for an absent parameter, so the tests below look for emptiness.
  const std::string code = req.get_param_value("code");
  const std::string state = req.get_param_value("state");
  const std::string error = req.get_param_value("error");
  const std::string description = req.get_param_value("error_description");

  // Parsed before the pending state is touched, so a broken page does not use up the sign-in.
  auto page = ParseTemplate(templates::kAuthResultHtml);
  if (!page) {
    logger_.Error("Failed to parse html template", {Err(page.error())});
    res.status = 500;
    return;
  }

  std::string verifier;
  bool matches = false;
  {
    std::lock_guard lock(mu_);
    // The emptiness test is essential: once the state is used it is an empty string, which a
    // request without a state parameter would otherwise equal.
    if (!pending_state_.empty() && SameSecret(state, pending_state_)) {
      matches = true;
      // Moved out under the lock, so the slow network exchange can run without holding mu_.
      verifier = std::move(pending_verifier_);
      // Used once: a replay of this callback finds nothing pending.
      pending_state_.clear();
      pending_verifier_.clear();
    }
  }

  bool success = false;
  if (!error.empty()) {
    logger_.Error("Google Login failed", {{"error", error}, {"description", description}});
    // The provider refused: there is no code to exchange.
    emit(kEventLoginFailed);
  } else if (!matches) {
    emit(kEventLoginFailed);
  } else {
    // The page tells the outcome of the exchange, so it is written after it.
    success = static_cast<bool>(exchange(code, verifier));
  }

  auto html = RenderTemplate(*page, {{"ResultTitle", success ? kSuccessTitle : kFailureTitle},
                                     {"ResultDescription", success ? kSuccessDescription : kFailureDescription}});
  if (!html) {
    logger_.Error("Failed to execute html template", {Err(html.error())});
    res.status = 500;
    return;
  }
  res.status = 200;
  res.set_content(*html, "text/html");
  // Only shortens the deadline. The timer thread does the closing, since this handler runs inside
  // the server and cannot wait for its end.
  server->CloseWithin(options_.shutdown_delay);
}

base::Status AuthService::ExchangeCodeForSession(const std::string& code, const std::string& state) {
  std::string verifier;
  {
    std::lock_guard lock(mu_);
    if (!pending_state_.empty() && SameSecret(state, pending_state_)) {
      // The pair is emptied before the exchange runs, so a failed exchange cannot be repeated with
      // the same state and verifier.
      verifier = std::move(pending_verifier_);
      pending_state_.clear();
      pending_verifier_.clear();
    }
  }
  return exchange(code, verifier);
}

// Emits exactly one outcome event on each path, success or failure, so callers must not add their
// own. handleCallback emits only in the branches that do not come here.
base::Status AuthService::exchange(const std::string& code, const std::string& verifier) {
  const utils::CognitoConfig cfg = cognito();
  const std::string url = fmt::format("https://{}/oauth2/token", cfg.Domain);
  sdk::Query form{
      {"client_id", {cfg.ClientId}},
      {"code", {code}},
      {"grant_type", {"authorization_code"}},
      {"redirect_uri", {cfg.RedirectSignIn}},
  };
  // Sent only when there is one; an empty verifier leaves the parameter out of the form.
  if (!verifier.empty()) form["code_verifier"] = {verifier};

  base::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = sdk::FormEncode(form);
  auto api = client();
  if (auto st = CheckAddress(url); !st || !api) {
    emit(kEventLoginFailed);
    return base::Fail(base::Errorf("failed to create request: {}",
                                   st ? std::string("the API client is not set up") : st.error().What()));
  }
  api->PrepareOutsideRequest(request);

  auto response = base::HttpDo(request);
  if (!response) {
    emit(kEventLoginFailed);
    return base::Fail(base::Errorf("failed to send request: {}", response.error().What()));
  }
  if (response->status != 200) {
    emit(kEventLoginFailed);
    // The error carries the status text but not the body, which could hold sensitive values.
    return base::Fail(base::Errorf("failed to exchange token, status: {}", response->status_text));
  }
  auto result = dto::DecodeJson<dto::CognitoAuthResult>(response->body);
  if (!result) {
    emit(kEventLoginFailed);
    return base::Fail(base::Errorf("failed to parse response: {}", result.error().What()));
  }
  logger_.Debug("Auth Response", {{"tokenType", result->TokenType}, {"expiresIn", result->ExpiresIn}});
  if (result->AccessToken.empty()) {
    // A sign-in without an access token is no sign-in.
    emit(kEventLoginFailed);
    return base::Fail("failed to parse response: the answer holds no access token");
  }
  // Stored before the success event, so that listeners find the tokens in place. On this path the
  // user is loaded after the event, and the result of that load does not change the outcome.
  storeTokens(result->AccessToken, result->RefreshToken, result->IdToken, result->ExpiresIn);
  emit(kEventLoginSuccessful);
  (void)users_->ensureCurrentUser();
  return base::Ok();
}

}  // namespace services
