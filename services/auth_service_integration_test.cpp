// Sign-in and account against the local stand-in of the maker's server and
// its identity provider, over TLS: the password sign-in, the hosted Google
// sign-in with the test playing the browser, the loopback server's timers,
// sign-out and the current user, and the account flows through the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/json.h"
#include "base/testing/wait_until.h"
#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/client.h"
#include "services/auth_service.h"
#include "services/bind.h"
#include "services/user_service.h"
#include "standin/testing/harness.h"

namespace services {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using base::testing::WaitUntil;
using internal::utils::testing::RecordingWriter;
using standin::testing::Harness;
using webview::testing::RecordingUi;
using Json = nlohmann::ordered_json;

constexpr char kPassword[] = "PW-SECRET";

// Texts that must never reach a log line.
const std::vector<std::string> kSecrets = {"AT-SECRET", "RT-SECRET", "ID-SECRET", "SESSION-SECRET", kPassword};

std::map<std::string, std::string> QueryOf(const std::string& url) {
  std::map<std::string, std::string> out;
  size_t mark = url.find('?');
  if (mark == std::string::npos) return out;
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(mark + 1), params);
  for (const auto& [k, v] : params) out.emplace(k, v);
  return out;
}

std::string Unescape(std::string text) {
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&#34;", "\""}, {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The hidden fields of the stand-in's sign-in form.
std::map<std::string, std::string> HiddenFields(const std::string& html) {
  std::map<std::string, std::string> out;
  std::regex field("type=\"hidden\" name=\"([a-z_]+)\" value=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), field); it != std::sregex_iterator(); ++it) {
    out[(*it)[1]] = Unescape((*it)[2]);
  }
  return out;
}

// The browser: one exchange, redirects not followed.
base::HttpResponse Browse(const std::string& url, const std::string& ca_file, const std::string& method = "GET",
                          const std::string& form = "") {
  base::HttpRequest r;
  r.method = method;
  r.url = url;
  r.ca_file = ca_file;
  r.follow_redirects = false;
  r.timeout = std::chrono::seconds(30);
  if (!form.empty()) {
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = form;
  }
  auto response = base::HttpDo(r);
  EXPECT_TRUE(response) << url << ": " << response.error().What();
  return response ? *response : base::HttpResponse{};
}

// Whether anything still listens on the loopback port.
bool Listening(int port) {
  base::HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  r.timeout = std::chrono::seconds(10);
  return static_cast<bool>(base::HttpDo(r));
}

// A loopback port that was free a moment ago (bound, read, closed).
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  EXPECT_NE(port, 0);
  return port;
}

// A random source that counts: byte i of the k-th draw is k*16+i.
std::function<base::Result<std::string>(size_t)> CountingRandom() {
  auto draws = std::make_shared<int>(0);
  return [draws](size_t n) -> base::Result<std::string> {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((*draws * 16 + static_cast<int>(i)) & 0xff);
    ++*draws;
    return out;
  };
}

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserService::DropCurrentUser();
    account_ = harness_.SignUp("ada@example.com", kPassword);
    sdk::ClientOptions options;
    options.CognitoDomain = server().IdentityHost();
    options.CognitoClientId = server().ClientId();
    options.WorkbenchLogger = client_log_.Logger();
    options.DefaultLogger = default_log_.Logger();
    options.CaFile = server().CaFile();
    client_ = sdk::NewClient(server().Host(), &ui_, options);
    sdk::SetClient(client_);
    users_ = std::make_unique<UserService>(UserServiceOptions{default_log_.Logger(), {}});
    users_->SetContext(ui_);
    server().ClearRequests();
  }
  void TearDown() override {
    auth_.reset();
    sdk::SetClient(nullptr);
    UserService::DropCurrentUser();
  }

  standin::Server& server() { return harness_.server(); }

  utils::CognitoConfig Cognito() {
    utils::CognitoConfig c;
    c.UserPoolId = "pool-1";
    c.ClientId = server().ClientId();
    c.Domain = server().IdentityHost();
    c.AuthUrl = server().IdentityHost();
    c.RedirectSignIn = server().ForwardUrl();
    c.RedirectSignOut = server().Url("/signout");
    c.Region = "eu-west-1";
    return c;
  }

  AuthServiceOptions Options() {
    AuthServiceOptions o;
    o.logger = auth_log_.Logger().With("service", "AuthService");
    o.cognito = Cognito();
    o.users = users_.get();
    return o;
  }

  AuthService& Auth(AuthServiceOptions options) {
    auth_ = std::make_unique<AuthService>(std::move(options));
    auth_->SetContext(ui_);
    return *auth_;
  }

  std::vector<standin::Exchange> Requests(const std::string& method, const std::string& path) {
    std::vector<standin::Exchange> out;
    for (auto& e : server().Requests()) {
      if (e.method == method && e.path == path) out.push_back(e);
    }
    return out;
  }

  // Every line both loggers (and the client's) captured.
  std::string AllLogs() const { return auth_log_.All() + default_log_.All() + client_log_.All(); }

  void ExpectNoSecrets(const std::vector<std::string>& more = {}) {
    const std::string logs = AllLogs();
    for (const auto& secret : kSecrets) EXPECT_THAT(logs, Not(HasSubstr(secret))) << secret;
    for (const auto& secret : more) {
      if (!secret.empty()) {
        EXPECT_THAT(logs, Not(HasSubstr(secret))) << "issued token";
      }
    }
  }

  Harness harness_;
  standin::testing::Account account_;
  RecordingUi ui_;
  RecordingWriter auth_log_, default_log_, client_log_;
  std::shared_ptr<sdk::Client> client_;
  std::unique_ptr<UserService> users_;
  std::unique_ptr<AuthService> auth_;
};

TEST_F(AuthServiceTest, PasswordSignInTable) {
  // A closed port: nothing listens there.
  const int closed_port = FreePort();
  const std::string undecodable = R"({"AuthenticationResult":{"AccessToken":"AT-SECRET","ExpiresIn":"soon"}})";
  const std::string tokenless =
      R"({"AuthenticationResult":{"AccessToken":"","RefreshToken":"RT-SECRET","IdToken":"ID-SECRET",)"
      R"("TokenType":"Bearer","ExpiresIn":3600},"Session":"SESSION-SECRET"})";
  struct Case {
    std::string name;
    std::string password = kPassword;
    std::optional<standin::Fault> fault;
    std::string auth_url;  // empty: the stand-in's
    bool fails = false;    // the operation returns an error
    std::string event;     // empty: none
    std::string log;       // a line that must be there
  };
  const std::vector<Case> cases = {
      {"tokens", kPassword, std::nullopt, "", false, "auth:login_successful", "Login successful"},
      {"no access token", kPassword, standin::Fault{"POST", "/idp/?", 200, tokenless}, "", false, "auth:login_failed",
       "Failed to get access token"},
      {"wrong password", "PW-SECRET-wrong", std::nullopt, "", false, "auth:login_failed",
       "Failed to login with email and password"},
      {"400 not JSON", kPassword, standin::Fault{"POST", "/idp/?", 400, "<html>AT-SECRET gone</html>"}, "", true,
       "auth:login_failed", "Failed to parse error response"},
      {"undecodable 200", kPassword, standin::Fault{"POST", "/idp/?", 200, undecodable}, "", true, "",
       "Failed to parse response"},
      {"200 not JSON", kPassword, standin::Fault{"POST", "/idp/?", 200, "AT-SECRET RT-SECRET"}, "", true, "",
       "Failed to parse response"},
      {"refused", kPassword, std::nullopt, "127.0.0.1:" + std::to_string(closed_port), true, "",
       "Failed to send request"},
  };
  std::vector<std::string> issued;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    if (!c.auth_url.empty()) options.cognito->AuthUrl = c.auth_url;
    AuthService& auth = Auth(std::move(options));
    server().ClearFaults();
    if (c.fault) server().AddFault(*c.fault);
    client_->Logout();
    UserService::DropCurrentUser();
    const size_t events_before = ui_.Events().size();
    server().ClearRequests();

    auto st = auth.LoginWithEmailAndPassword("ada@example.com", c.password);
    EXPECT_EQ(!st, c.fails) << (st ? "" : st.error().What());
    std::vector<std::string> events;
    auto all = ui_.Events();
    for (size_t i = events_before; i < all.size(); ++i) {
      if (all[i].name != "auth:logout") events.push_back(all[i].name);
    }
    if (c.event.empty()) {
      EXPECT_THAT(events, ::testing::IsEmpty());
    } else {
      EXPECT_THAT(events, ::testing::ElementsAre(c.event));
    }
    EXPECT_TRUE(auth_log_.Has(c.log)) << auth_log_.All();
    if (c.name == "tokens") {
      EXPECT_FALSE(client_->AccessToken().empty());
      EXPECT_FALSE(client_->RefreshToken().empty());
      EXPECT_FALSE(client_->IdToken().empty());
      EXPECT_GT(client_->ExpiresAt(), std::chrono::system_clock::now() + std::chrono::minutes(50));
      EXPECT_EQ(Requests("GET", "/api/users/me").size(), 1u);
      ASSERT_TRUE(UserService::HeldUser());
      EXPECT_EQ(UserService::HeldUser()->Email, "ada@example.com");
      issued = {client_->AccessToken(), client_->RefreshToken(), client_->IdToken()};
    } else {
      EXPECT_EQ(client_->AccessToken(), "");
      EXPECT_TRUE(Requests("GET", "/api/users/me").empty());
    }
  }
  // Raw answers reach the log without credentials; what is not JSON only
  // by its length and type.
  ExpectNoSecrets(issued);
  const std::string logs = auth_log_.All();
  EXPECT_THAT(logs, HasSubstr("Raw Response={\"AuthenticationResult\":{\"AccessToken\":\"[removed]\""));
  EXPECT_THAT(logs, HasSubstr("\"Session\":\"[removed]\""));
  EXPECT_THAT(logs, HasSubstr("\"TokenType\":\"Bearer\""));
  EXPECT_THAT(logs, HasSubstr("Response Body service=AuthService length=19 contentType="));
  EXPECT_THAT(logs, HasSubstr("error={\"__type\":\"NotAuthorizedException\""));
}

TEST_F(AuthServiceTest, InitiateAuthHeadersAndBody) {
  AuthService& auth = Auth(Options());
  ASSERT_TRUE(auth.LoginWithEmailAndPassword("ada@example.com", kPassword));
  auto calls = Requests("POST", "/idp");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Header("Content-Type"), "application/x-amz-json-1.1");
  EXPECT_EQ(calls[0].Header("X-Amz-Target"), "AWSCognitoIdentityProviderService.InitiateAuth");
  EXPECT_EQ(calls[0].Header("Authorization"), "");
  auto body = Json::parse(calls[0].body);
  std::vector<std::string> keys, params;
  for (auto& [k, v] : body.items()) keys.push_back(k);
  for (auto& [k, v] : body["AuthParameters"].items()) params.push_back(k);
  EXPECT_THAT(keys, ::testing::ElementsAre("AuthParameters", "ClientId", "AuthFlow"));
  EXPECT_THAT(params, ::testing::ElementsAre("USERNAME", "PASSWORD"));
  EXPECT_EQ(body["AuthParameters"]["USERNAME"], "ada@example.com");
  EXPECT_EQ(body["AuthParameters"]["PASSWORD"], kPassword);
  EXPECT_EQ(body["ClientId"], server().ClientId());
  EXPECT_EQ(body["AuthFlow"], "USER_PASSWORD_AUTH");
}

TEST_F(AuthServiceTest, AuthorizeAddressIsExact) {
  const int port = FreePort();
  auto options = Options();
  options.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
  options.listen_port = port;
  // The nonce is bytes 0..15, the verifier's bytes are 16..47.
  options.random = [](size_t n) -> base::Result<std::string> {
    static int offset = 0;
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(offset + static_cast<int>(i));
    offset += static_cast<int>(n);
    return out;
  };
  options.cognito->Domain = "auth.example.com";
  options.cognito->ClientId = "client 1";
  options.cognito->RedirectSignIn = "https://app.example.com/signin?x=1";
  AuthService& auth = Auth(std::move(options));
  auto url = auth.InitiateGoogleSignIn();
  ASSERT_TRUE(url) << url.error().What();

  const std::string state_json = "{\"local_port\":" + std::to_string(port) +
                                 ",\"timestamp\":1700000000,\"nonce\":\"000102030405060708090a0b0c0d0e0f\"}";
  std::string state = webview::Base64Encode(state_json);
  std::replace(state.begin(), state.end(), '+', '-');
  std::replace(state.begin(), state.end(), '/', '_');
  std::string state_query = state;
  for (size_t at = state_query.find('='); at != std::string::npos; at = state_query.find('=', at)) {
    state_query.replace(at, 1, "%3D");
  }
  // The verifier is base64url(bytes 16..47): its S256 challenge.
  EXPECT_EQ(*url,
            "https://auth.example.com/oauth2/authorize?client_id=client+1"
            "&code_challenge=bIeEEJ0ry7gh7qIC3JSmluTwY9ojq4Xh5mey_Zok5bg&code_challenge_method=S256"
            "&identity_provider=Google&redirect_uri=https%3A%2F%2Fapp.example.com%2Fsignin%3Fx%3D1"
            "&response_type=code&scope=email+openid+profile&state=" +
                state_query);
  // The state is a one-time credential: not in the log.
  EXPECT_THAT(auth_log_.All(), Not(HasSubstr(state)));
  EXPECT_TRUE(auth_log_.Has("State"));
}

TEST_F(AuthServiceTest, GoogleSignInEndToEnd) {
  auto options = Options();
  options.random = CountingRandom();
  AuthService& auth = Auth(std::move(options));
  auto first = auth.InitiateGoogleSignIn();
  ASSERT_TRUE(first) << first.error().What();
  auto second = auth.InitiateGoogleSignIn();
  ASSERT_TRUE(second) << second.error().What();
  const std::string first_state = QueryOf(*first)["state"];
  const std::string state = QueryOf(*second)["state"];
  ASSERT_NE(first_state, state);

  // The new sign-in closed the first one's server.
  auto port_of = [](const std::string& s) {
    std::string text = s;
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    auto decoded = webview::Base64Decode(text);
    return decoded ? Json::parse(*decoded)["local_port"].get<int>() : 0;
  };
  const int first_port = port_of(first_state);
  const int port = port_of(state);
  EXPECT_FALSE(Listening(first_port));
  EXPECT_EQ(auth.OpenServers(), 1);

  // The browser: the provider's page, its form, the forwarding page.
  const std::string ca = server().CaFile();
  base::HttpResponse page = Browse(*second, ca);
  ASSERT_EQ(page.status, 200) << page.body;
  auto fields = HiddenFields(page.body);
  EXPECT_EQ(fields["state"], state);
  EXPECT_EQ(fields["code_challenge_method"], "S256");
  sdk::Query form;
  for (const auto& [k, v] : fields) form[k] = {v};
  form["email"] = {"ada@example.com"};
  form["password"] = {kPassword};
  base::HttpResponse login = Browse(server().Url("/idp/login"), ca, "POST", sdk::FormEncode(form));
  ASSERT_EQ(login.status, 302) << login.body;
  base::HttpResponse forward = Browse(login.Header("Location"), ca);
  ASSERT_EQ(forward.status, 302) << forward.body;
  const std::string callback = forward.Header("Location");
  ASSERT_EQ(callback.rfind("http://localhost:" + std::to_string(port) + "/oauth2/google/callback?", 0), 0u) << callback;
  const std::string code = QueryOf(callback)["code"];

  // The first sign-in's state is refused without an exchange.
  server().ClearRequests();
  sdk::Query stale{{"code", {code}}, {"state", {first_state}}};
  base::HttpResponse refused =
      Browse("http://127.0.0.1:" + std::to_string(port) + "/oauth2/google/callback?" + sdk::FormEncode(stale), ca);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("<h1>Login Failed</h1>"));
  EXPECT_THAT(refused.body, HasSubstr("<p>Please try again.</p>"));
  EXPECT_TRUE(Requests("POST", "/idp/oauth2/token").empty());
  EXPECT_EQ(ui_.Events("auth:login_failed").size(), 1u);
  EXPECT_TRUE(ui_.Events("auth:login_successful").empty());

  // The current one succeeds, proving the PKCE verifier.
  base::HttpResponse done = Browse(callback, ca);
  EXPECT_EQ(done.status, 200);
  EXPECT_THAT(done.Header("Content-Type"), HasSubstr("text/html"));
  EXPECT_THAT(done.body, HasSubstr("<title>Authentication Result</title>"));
  EXPECT_THAT(done.body, HasSubstr("<h1>Login Successful</h1>"));
  EXPECT_THAT(done.body, HasSubstr("<p>You can close this window now.</p>"));
  auto exchanges = Requests("POST", "/idp/oauth2/token");
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Draw 3 (the second sign-in's verifier) holds bytes 48..79.
  std::string verifier_bytes;
  for (int i = 48; i < 80; ++i) verifier_bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(exchanges[0].body,
            "client_id=" + sdk::QueryEscape(server().ClientId()) + "&code=" + code +
                "&code_verifier=" + Base64Url(verifier_bytes, false) +
                "&grant_type=authorization_code&redirect_uri=" + sdk::QueryEscape(server().ForwardUrl()));
  EXPECT_EQ(exchanges[0].status, 200);
  EXPECT_EQ(ui_.Events("auth:login_successful").size(), 1u);
  EXPECT_FALSE(client_->AccessToken().empty());
  EXPECT_FALSE(client_->RefreshToken().empty());
  ASSERT_TRUE(UserService::HeldUser());
  EXPECT_EQ(UserService::HeldUser()->Email, "ada@example.com");

  // A replay finds nothing pending: failure page, no second exchange.
  base::HttpResponse replay = Browse(callback, ca);
  EXPECT_THAT(replay.body, HasSubstr("<h1>Login Failed</h1>"));
  EXPECT_EQ(Requests("POST", "/idp/oauth2/token").size(), 1u);
  EXPECT_EQ(ui_.Events("auth:login_failed").size(), 2u);

  // Only the callback path is served.
  EXPECT_EQ(Browse("http://127.0.0.1:" + std::to_string(port) + "/other", ca).status, 404);

  // Neither the issued tokens nor the state nor the code are logged.
  ExpectNoSecrets({client_->AccessToken(), client_->RefreshToken(), client_->IdToken(), state, code});
}

TEST_F(AuthServiceTest, ProviderErrorShowsTheFailurePage) {
  AuthService& auth = Auth(Options());
  auto url = auth.InitiateGoogleSignIn();
  ASSERT_TRUE(url);
  const std::string state = QueryOf(*url)["state"];
  auto port = auth.StartLocalServer();  // a new server: the old pending state stays the latest
  ASSERT_TRUE(port);
  sdk::Query query{{"error", {"access_denied"}}, {"error_description", {"<b>no</b>"}}, {"state", {state}}};
  base::HttpResponse page =
      Browse("http://127.0.0.1:" + std::to_string(*port) + "/oauth2/google/callback?" + sdk::FormEncode(query), "");
  EXPECT_THAT(page.body, HasSubstr("<h1>Login Failed</h1>"));
  EXPECT_EQ(ui_.Events("auth:login_failed").size(), 1u);
  EXPECT_TRUE(Requests("POST", "/idp/oauth2/token").empty());
  EXPECT_THAT(auth_log_.All(), HasSubstr("Google Login failed"));
}

TEST_F(AuthServiceTest, CallbackServerClosesAfterItsDelay) {
  auto options = Options();
  options.shutdown_delay = std::chrono::milliseconds(20);
  options.abandon_timeout = std::chrono::hours(1);
  AuthService& auth = Auth(std::move(options));
  auto port = auth.StartLocalServer();
  ASSERT_TRUE(port) << port.error().What();
  EXPECT_TRUE(Listening(*port));
  Browse("http://127.0.0.1:" + std::to_string(*port) + "/oauth2/google/callback?state=x", "");
  EXPECT_TRUE(WaitUntil([&] { return auth.OpenServers() == 0; }));
  EXPECT_FALSE(Listening(*port));
}

TEST_F(AuthServiceTest, AbandonedSignInClosesItsServer) {
  auto options = Options();
  options.shutdown_delay = std::chrono::hours(1);
  options.abandon_timeout = std::chrono::milliseconds(20);
  AuthService& auth = Auth(std::move(options));
  auto url = auth.InitiateGoogleSignIn();
  ASSERT_TRUE(url);
  EXPECT_TRUE(WaitUntil([&] { return auth.OpenServers() == 0; }));
  // A later sign-in still gets a server of its own.
  auto again = auth.StartLocalServer();
  ASSERT_TRUE(again);
  EXPECT_TRUE(Listening(*again));
  auth.StopLocalServer();
  EXPECT_FALSE(Listening(*again));
  EXPECT_EQ(auth.OpenServers(), 0);
}

TEST_F(AuthServiceTest, ExchangeFailuresEmitLoginFailed) {
  AuthService& auth = Auth(Options());
  auto st = auth.ExchangeCodeForSession("not-a-code", "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to exchange token, status: 400 Bad Request");
  server().AddFault(standin::Fault{"POST", "/idp/oauth2/token", 200, "{\"access_token\":"});
  st = auth.ExchangeCodeForSession("x", "");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), HasSubstr("failed to parse response: "));
  server().ClearFaults();
  server().AddFault(standin::Fault{"POST", "/idp/oauth2/token", 200, "{\"token_type\":\"Bearer\"}"});
  st = auth.ExchangeCodeForSession("x", "");
  EXPECT_FALSE(st);
  EXPECT_EQ(ui_.Events("auth:login_failed").size(), 3u);
  EXPECT_TRUE(ui_.Events("auth:login_successful").empty());
  EXPECT_EQ(client_->AccessToken(), "");
}

TEST_F(AuthServiceTest, LogoutDropsTheUser) {
  AuthService& auth = Auth(Options());
  ASSERT_TRUE(auth.LoginWithEmailAndPassword("ada@example.com", kPassword));
  ASSERT_TRUE(UserService::HeldUser());
  ASSERT_TRUE(auth.Logout());
  EXPECT_EQ(ui_.Events("auth:logout").size(), 1u);
  EXPECT_FALSE(UserService::HeldUser());
  EXPECT_EQ(client_->AccessToken(), "");
  // Signed out, the server refuses and the failed refresh signs out again.
  server().ClearRequests();
  EXPECT_FALSE(users_->GetCurrentUser());
  EXPECT_EQ(Requests("GET", "/api/users/me").size(), 1u);
  EXPECT_EQ(ui_.Events("auth:logout").size(), 2u);
  EXPECT_TRUE(default_log_.Has("Failed to retrieve current user"));
  EXPECT_TRUE(default_log_.Has("Failed to ensure current user"));
  // Signed in again, the record is loaded once and then served from memory.
  ASSERT_TRUE(auth.LoginWithEmailAndPassword("ada@example.com", kPassword));
  auto user = users_->GetCurrentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Email, "ada@example.com");
  EXPECT_EQ(Requests("GET", "/api/users/me").size(), 2u);
  EXPECT_TRUE(default_log_.Has("Current user"));
  EXPECT_TRUE(default_log_.Has("Returning current user"));
}

// The account flows as the UI calls them, through the bridge.
TEST_F(AuthServiceTest, AccountFlowsThroughTheBridge) {
  AuthService& auth = Auth(Options());
  Services services;
  services.auth = &auth;
  services.user = users_.get();
  App app;
  webview::Bridge bridge;
  BindAll(bridge, app, services);
  auto call = [&](std::string_view name, const Json& args) { return bridge.CallByName(name, args.dump()); };

  auto up = call(
      "AuthService.SignupWithEmailAndPassword",
      Json::array(
          {{{"email", "Bea@example.com"}, {"password", "pass word"}, {"first_name", "Bea"}, {"last_name", "Lee"}}}));
  ASSERT_TRUE(up) << up.error().What();
  EXPECT_EQ(ui_.Events("auth:prompt-activation-otp").size(), 1u);
  auto again = call("AuthService.SignupWithEmailAndPassword",
                    Json::array({{{"email", "bea@example.com"}, {"password", "pass word"}}}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), "failed to signup");
  EXPECT_EQ(ui_.Events("auth:prompt-activation-otp").size(), 1u);
  EXPECT_FALSE(call("UserService.ActivateUser", Json::array({"not a record"})));

  auto code = server().LastCode("bea@example.com");
  ASSERT_TRUE(code);
  EXPECT_FALSE(call("UserService.ActivateUser", Json::array({{{"email", "bea@example.com"}, {"code", "000000x"}}})));
  ASSERT_TRUE(call("UserService.ResendActivationOtp", Json::array({"bea@example.com"})));
  code = server().LastCode("bea@example.com");
  auto activated = call("UserService.ActivateUser", Json::array({{{"email", "bea@example.com"}, {"code", *code}}}));
  ASSERT_TRUE(activated) << activated.error().What();

  ASSERT_TRUE(call("AuthService.LoginWithEmailAndPassword", Json::array({"bea@example.com", "pass word"})));
  auto me = call("UserService.GetCurrentUser", Json::array());
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["email"], "bea@example.com");

  ASSERT_TRUE(call("UserService.RequestPasswordReset", Json::array({"bea@example.com"})));
  auto reset = server().LastCode("bea@example.com");
  ASSERT_TRUE(reset);
  ASSERT_TRUE(call("UserService.ResetPassword",
                   Json::array({{{"email", "bea@example.com"}, {"code", *reset}, {"password", "new pass"}}})));
  ASSERT_TRUE(call("AuthService.Logout", Json::array()));
  EXPECT_EQ(*call("UserService.GetCurrentUser", Json::array()), Json(nullptr));

  auto cfg = call("AuthService.GetCognitoConfig", Json::array());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->dump(), Json({{"UserPoolId", "pool-1"},
                               {"ClientId", server().ClientId()},
                               {"Domain", server().IdentityHost()},
                               {"RedirectSignIn", server().ForwardUrl()},
                               {"RedirectSignOut", server().Url("/signout")},
                               {"AuthUrl", server().IdentityHost()},
                               {"Region", "eu-west-1"}})
                             .dump());
  auto started = call("AuthService.StartLocalServer", Json::array());
  ASSERT_TRUE(started);
  EXPECT_TRUE(Listening(started->get<int>()));
  ASSERT_TRUE(call("AuthService.StopLocalServer", Json::array()));
  EXPECT_FALSE(Listening(started->get<int>()));
}

TEST(AuthResultPageTest, ValuesAreEscaped) {
  auto page = RenderAuthResult("<script>x</script>", "a & \"b\"");
  ASSERT_TRUE(page) << page.error().What();
  EXPECT_THAT(*page, HasSubstr("<h1>&lt;script&gt;x&lt;/script&gt;</h1>"));
  EXPECT_THAT(*page, HasSubstr("<p>a &amp; &#34;b&#34;</p>"));
  EXPECT_THAT(*page, HasSubstr("<svg"));
  EXPECT_THAT(*page, Not(HasSubstr("{{")));
}

}  // namespace
}  // namespace services
