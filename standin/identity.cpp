// The identity provider's side: the password sign-in call (InitiateAuth),
// the hosted sign-in (authorize page, its form, one-time authorization
// codes), the token endpoint (code exchange and refresh grant), and the
// forwarding page that sends the hosted sign-in's answer on to the
// workbench's loopback port.
#include <openssl/evp.h>

#include <fmt/format.h>

#include "base/base64.h"
#include "standin/server_internal.h"

namespace standin {

namespace {

using Call = Server::Call;
using std::chrono::system_clock;

constexpr const char* kAmzJson = "application/x-amz-json-1.1";
constexpr auto kCodeLifetime = std::chrono::minutes(5);

void AmzError(Call& call, const std::string& type, const std::string& message) {
  call.res.status = 400;
  call.res.set_content(Json{{"__type", type}, {"message", message}}.dump(), kAmzJson);
}

void OAuthError(Call& call, const std::string& error, const std::string& description = "") {
  Json body{{"error", error}};
  if (!description.empty()) body["error_description"] = description;
  call.res.status = 400;
  call.res.set_content(body.dump(), "application/json");
}

std::string Escape(const std::string& text) {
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
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

void Page(Call& call, int status, const std::string& title, const std::string& content) {
  call.res.status = status;
  call.res.set_content(fmt::format("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{}</title></head>"
                                   "<body style=\"font-family:sans-serif;max-width:24em;margin:4em auto\">"
                                   "<h1>{}</h1>{}</body></html>",
                                   Escape(title), Escape(title), content),
                       "text/html; charset=utf-8");
}

Json* UserByEmail(Server& s, std::string email) {
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  for (auto& [key, user] : Handlers::Collection(s, "users").items()) {
    if (user.value("email", "") == email) return &user;
  }
  return nullptr;
}

constexpr int kMaxFailedSignIns = 5;
constexpr auto kSignInLockout = std::chrono::seconds(30);

enum class Verdict { kOk, kWrong, kLocked };

// Checks e-mail and password. After five wrong passwords in a row an
// address is refused for 30 seconds, right password or not.
Verdict CheckCredentials(Server& s, std::string email, const std::string& password, Json** out) {
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  auto& failures = Handlers::FailedSignIns(s);
  const auto now = std::chrono::steady_clock::now();
  if (auto it = failures.find(email); it != failures.end() && it->second.locked_until > now) return Verdict::kLocked;
  Json* user = UserByEmail(s, email);
  bool ok;
  if (user == nullptr) {
    // The same work as for a real account, so that timing tells nothing.
    static const std::string kZeros(64, '0');
    VerifyPassword(password, fmt::format("pbkdf2-sha256${}${}${}", Handlers::Options(s).password_iterations,
                                         kZeros.substr(0, 32), kZeros));
    ok = false;
  } else {
    ok = VerifyPassword(password, user->value("password", ""));
  }
  if (ok) {
    failures.erase(email);
    *out = user;
    return Verdict::kOk;
  }
  Server::Failures& f = failures[email];
  if (++f.count >= kMaxFailedSignIns) {
    f.count = 0;
    f.locked_until = now + kSignInLockout;
  }
  return Verdict::kWrong;
}

bool RedirectAllowed(Server& s, const std::string& uri) {
  if (uri == s.ForwardUrl()) return true;
  const auto& allowed = Handlers::Options(s).redirect_uris;
  return std::find(allowed.begin(), allowed.end(), uri) != allowed.end();
}

std::string WithQuery(const std::string& uri, const std::string& query) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

void InitiateAuth(Call& call) {
  const std::string target = call.req.get_header_value("X-Amz-Target");
  if (target != "AWSCognitoIdentityProviderService.InitiateAuth") {
    return AmzError(call, "UnknownOperationException", fmt::format("unknown operation \"{}\"", target));
  }
  if (call.req.get_header_value("Content-Type").rfind(kAmzJson, 0) != 0) {
    return AmzError(call, "SerializationException", "the body must be application/x-amz-json-1.1");
  }
  auto node = base::json::Parse(call.req.body, 64);
  if (!node) return AmzError(call, "SerializationException", node.error().What());
  std::string flow, client, username, password;
  base::json::RecordReader params("CognitoAuthParameters");
  params.Text("USERNAME", &username).Text("PASSWORD", &password);
  base::json::RecordReader r("CognitoLoginRequest");
  r.Custom("AuthParameters", [&](const base::json::Node& n) { return params.Read(n); })
      .Text("ClientId", &client)
      .Text("AuthFlow", &flow);
  if (auto st = r.Read(*node); !st) return AmzError(call, "SerializationException", st.error().What());
  Server& s = call.server;
  if (client != Handlers::Options(s).client_id) {
    return AmzError(call, "ResourceNotFoundException", fmt::format("User pool client {} does not exist.", client));
  }
  if (flow != "USER_PASSWORD_AUTH") {
    return AmzError(call, "InvalidParameterException", fmt::format("Unsupported authentication flow: {}", flow));
  }
  if (username.empty()) return AmzError(call, "InvalidParameterException", "Missing required parameter USERNAME");
  if (password.empty()) return AmzError(call, "InvalidParameterException", "Missing required parameter PASSWORD");
  Json* user = nullptr;
  switch (CheckCredentials(s, username, password, &user)) {
    case Verdict::kLocked:
      return AmzError(call, "NotAuthorizedException", "Password attempts exceeded");
    case Verdict::kWrong:
      return AmzError(call, "NotAuthorizedException", "Incorrect username or password.");
    case Verdict::kOk:
      break;
  }
  auto tokens = Handlers::IssueTokens(s, user->value("id", uint64_t{0}), true);
  if (!tokens) return AmzError(call, "InternalErrorException", tokens.error().What());
  if (!Handlers::Commit(call)) return;
  call.res.status = 200;
  call.res.set_content(Json{{"AuthenticationResult",
                             {{"AccessToken", (*tokens)["access_token"]},
                              {"ExpiresIn", (*tokens)["expires_in"]},
                              {"IdToken", (*tokens)["id_token"]},
                              {"RefreshToken", (*tokens)["refresh_token"]},
                              {"TokenType", "Bearer"}}},
                            {"ChallengeParameters", Json::object()}}
                           .dump(),
                       kAmzJson);
}

// The PKCE challenge of an authorize request (RFC 7636): S256 only, 43
// characters of URL-safe base64 without padding.
struct Pkce {
  std::string challenge;
  std::string method;
};

bool PkceValid(const Pkce& p, std::string* why) {
  if (p.challenge.empty() && p.method.empty()) return true;
  if (p.method != "S256") {
    *why = "code_challenge_method must be S256";
    return false;
  }
  bool ok = p.challenge.size() == 43;
  for (char c : p.challenge) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  if (!ok) *why = "code_challenge is malformed";
  return ok;
}

// BASE64URL(SHA-256(verifier)) of a verifier of 43 to 128 unreserved characters.
bool VerifierMatches(const std::string& verifier, const std::string& challenge) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  for (char c : verifier) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr) != 1) return false;
  return ConstantTimeEquals(base::Base64Url(std::string_view(reinterpret_cast<char*>(digest), len), false), challenge);
}

std::string LoginForm(const std::string& client, const std::string& redirect, const std::string& state,
                      const std::string& error, const Pkce& pkce = {}) {
  std::string out;
  if (!error.empty()) out += fmt::format("<p style=\"color:#b00\">{}</p>", Escape(error));
  out += fmt::format(
      "<form method=\"post\" action=\"/idp/login\">"
      "<input type=\"hidden\" name=\"client_id\" value=\"{}\">"
      "<input type=\"hidden\" name=\"redirect_uri\" value=\"{}\">"
      "<input type=\"hidden\" name=\"state\" value=\"{}\">"
      "<input type=\"hidden\" name=\"code_challenge\" value=\"{}\">"
      "<input type=\"hidden\" name=\"code_challenge_method\" value=\"{}\">"
      "<p><label>E-mail<br><input name=\"email\" type=\"email\" autocomplete=\"username\"></label></p>"
      "<p><label>Password<br><input name=\"password\" type=\"password\" autocomplete=\"current-password\"></label></p>"
      "<p><button type=\"submit\">Sign in</button> <button type=\"submit\" name=\"cancel\" value=\"1\">Cancel</button></p>"
      "</form>",
      Escape(client), Escape(redirect), Escape(state), Escape(pkce.challenge), Escape(pkce.method));
  return out;
}

void Authorize(Call& call) {
  const std::string client = call.Query("client_id");
  const std::string redirect = call.Query("redirect_uri");
  const std::string state = call.Query("state");
  Server& s = call.server;
  if (client != Handlers::Options(s).client_id) return Page(call, 400, "Unknown client", "<p>invalid_client</p>");
  // Never send a browser to an address that was not registered.
  if (!RedirectAllowed(s, redirect)) return Page(call, 400, "Unknown redirect address", "<p>redirect_mismatch</p>");
  auto fail = [&](const std::string& error, const std::string& description) {
    call.res.status = 302;
    call.res.set_header("Location", WithQuery(redirect, "error=" + Encode(error) + "&error_description=" +
                                                            Encode(description) + "&state=" + Encode(state)));
  };
  if (call.Query("response_type") != "code") return fail("unsupported_response_type", "only the code flow is offered");
  const std::string provider = call.Query("identity_provider");
  if (!provider.empty() && provider != "Google" && provider != "COGNITO") {
    return fail("invalid_request", fmt::format("unknown identity provider {}", provider));
  }
  const Pkce pkce{call.Query("code_challenge"), call.Query("code_challenge_method")};
  if (std::string why; !PkceValid(pkce, &why)) return fail("invalid_request", why);
  Page(call, 200, "Sign in", LoginForm(client, redirect, state, "", pkce));
}

void Login(Call& call) {
  const std::string client = call.Query("client_id");
  const std::string redirect = call.Query("redirect_uri");
  const std::string state = call.Query("state");
  Server& s = call.server;
  if (client != Handlers::Options(s).client_id) return Page(call, 400, "Unknown client", "<p>invalid_client</p>");
  if (!RedirectAllowed(s, redirect)) return Page(call, 400, "Unknown redirect address", "<p>redirect_mismatch</p>");
  const Pkce pkce{call.Query("code_challenge"), call.Query("code_challenge_method")};
  if (std::string why; !PkceValid(pkce, &why)) return Page(call, 400, "Sign-in failed", "<p>" + Escape(why) + "</p>");
  if (!call.Query("cancel").empty()) {
    call.res.status = 302;
    call.res.set_header("Location",
                        WithQuery(redirect, "error=access_denied&error_description=" +
                                                Encode("the user cancelled the sign-in") + "&state=" + Encode(state)));
    return;
  }
  Json* user = nullptr;
  switch (CheckCredentials(s, call.Query("email"), call.Query("password"), &user)) {
    case Verdict::kLocked:
      return Page(call, 200, "Sign in", LoginForm(client, redirect, state, "Password attempts exceeded", pkce));
    case Verdict::kWrong:
      return Page(call, 200, "Sign in", LoginForm(client, redirect, state, "Incorrect username or password.", pkce));
    case Verdict::kOk:
      break;
  }
  auto code = RandomHex(16);
  if (!code) return Page(call, 500, "Sign-in failed", "<p>the random source failed</p>");
  if (Handlers::Codes(s).size() > 100) {
    std::erase_if(Handlers::Codes(s), [now = system_clock::now()](const auto& e) { return e.second.expires <= now; });
  }
  Handlers::Codes(s)[Sha256Hex(*code)] =
      Server::Grant{user->value("id", uint64_t{0}), redirect, pkce.challenge, system_clock::now() + kCodeLifetime};
  call.res.status = 302;
  call.res.set_header("Location", WithQuery(redirect, "code=" + *code + "&state=" + Encode(state)));
}

void Token(Call& call) {
  if (call.req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
    return OAuthError(call, "invalid_request", "the body must be application/x-www-form-urlencoded");
  }
  Server& s = call.server;
  if (call.Query("client_id") != Handlers::Options(s).client_id) return OAuthError(call, "invalid_client");
  const std::string grant = call.Query("grant_type");
  uint64_t user = 0;
  bool with_refresh = false;
  if (grant == "authorization_code") {
    auto& codes = Handlers::Codes(s);
    auto it = codes.find(Sha256Hex(call.Query("code")));
    if (it == codes.end()) return OAuthError(call, "invalid_grant", "the code is not valid");
    Server::Grant g = it->second;
    codes.erase(it);  // a code is used once, whatever happens next
    if (g.expires <= system_clock::now()) return OAuthError(call, "invalid_grant", "the code has expired");
    if (g.redirect_uri != call.Query("redirect_uri")) return OAuthError(call, "invalid_grant", "redirect_uri differs");
    // A code issued for a PKCE challenge is worth nothing without its verifier.
    if (!g.code_challenge.empty() && !VerifierMatches(call.Query("code_verifier"), g.code_challenge)) {
      return OAuthError(call, "invalid_grant", "code_verifier does not match");
    }
    user = g.user;
    with_refresh = true;
  } else if (grant == "refresh_token") {
    Json& tokens = Handlers::Collection(s, "refresh_tokens");
    auto it = tokens.find(Sha256Hex(call.Query("refresh_token")));
    if (call.Query("refresh_token").empty() || it == tokens.end()) {
      return OAuthError(call, "invalid_grant", "Invalid Refresh Token");
    }
    user = it->value("user", uint64_t{0});
  } else {
    return OAuthError(call, "unsupported_grant_type");
  }
  if (Handlers::Find(s, "users", user) == nullptr) return OAuthError(call, "invalid_grant", "the account is gone");
  auto tokens = Handlers::IssueTokens(s, user, with_refresh);
  if (!tokens) return OAuthError(call, "server_error");
  if (with_refresh && !Handlers::Commit(call)) return;
  call.Reply(200, *tokens);
}

std::optional<std::string> DecodeBase64Url(std::string text) {
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text.push_back('=');
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// Stands for the web page at the RedirectSignIn address: it reads the
// workbench's loopback port from the state and sends the answer there.
void Forward(Call& call) {
  const std::string state = call.Query("state");
  auto decoded = DecodeBase64Url(state);
  std::optional<int64_t> port;
  if (decoded) {
    if (auto node = base::json::Parse(*decoded, 8)) {
      base::json::RecordReader r("AuthState");
      r.Custom("local_port", OptionalInt("AuthState.local_port", &port));
      if (!r.Read(*node)) port.reset();
    }
  }
  if (!port || *port < 1 || *port > 65535) {
    return Page(call, 400, "Sign-in failed", "<p>The sign-in state is not readable.</p>");
  }
  std::string query = "code=" + Encode(call.Query("code")) + "&state=" + Encode(state);
  if (call.req.has_param("error")) query += "&error=" + Encode(call.Query("error"));
  if (call.req.has_param("error_description")) {
    query += "&error_description=" + Encode(call.Query("error_description"));
  }
  // Only the loopback address: the state cannot send the browser elsewhere.
  call.res.status = 302;
  call.res.set_header("Location", fmt::format("http://localhost:{}/oauth2/google/callback?{}", *port, query));
}

}  // namespace

void Handlers::Identity(Server& s) {
  Add(s, "POST", "/idp/?", false, InitiateAuth);
  Add(s, "POST", "/", false, InitiateAuth);
  Add(s, "GET", "/idp/oauth2/authorize", false, Authorize);
  Add(s, "POST", "/idp/login", false, Login);
  Add(s, "POST", "/idp/oauth2/token", false, Token);
  Add(s, "GET", "/signin/forward", false, Forward);
}

}  // namespace standin
