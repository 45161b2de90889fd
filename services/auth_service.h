// Sign-in at the identity provider (bound as "AuthService"): e-mail and
// password through the provider's InitiateAuth call, or the hosted sign-in
// with Google, whose answer comes back to a short-lived HTTP server on the
// loopback interface; sign-out and sign-up. The UI learns a sign-in's
// outcome from the events "auth:login_successful" and "auth:login_failed".
//
// The hosted sign-in is guarded the way a native app's must be: the state
// carries a random nonce (compared in constant time) and is accepted once;
// the code exchange proves PKCE (S256); every loopback server closes
// itself, 60 seconds after a callback or 5 minutes after it opened, and a
// new sign-in closes the one before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/error.h"
#include "dto/user.h"
#include "sdk/client.h"
#include "services/ui_context_slot.h"
#include "services/user_service.h"
#include "utils/config.h"
#include "utils/logger.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace services {

// The events of a sign-in, without payload ("auth:logout" comes from the client).
inline constexpr std::string_view kEventLoginSuccessful = "auth:login_successful";
inline constexpr std::string_view kEventLoginFailed = "auth:login_failed";

// The loopback path the forwarding page sends the browser to.
inline constexpr std::string_view kCallbackPath = "/oauth2/google/callback";

inline constexpr std::chrono::milliseconds kCallbackShutdownDelay{60'000};
inline constexpr std::chrono::milliseconds kAbandonedSignInTimeout{5 * 60'000};

// The hosted sign-in's state: the JSON of this record, URL-safe base64 with
// padding. The forwarding page reads only "local_port".
struct AuthState {
  int64_t LocalPort = 0;  // "local_port"
  int64_t Timestamp = 0;  // "timestamp", Unix seconds
  std::string Nonce;      // "nonce", 128 random bits as hex
};
std::string EncodeAuthState(const AuthState& state);

// The built-in result page ("auth_result") with its heading and paragraph,
// both HTML-escaped.
base::Result<std::string> RenderAuthResult(std::string_view title, std::string_view description);

// URL-safe base64 with padding, and without (PKCE).
using base::Base64Url;

struct AuthServiceOptions {
  // The workbench sub-logger; default: utils::GetLogger() with "service".
  std::optional<internal::utils::Logger> logger;
  // The identity provider's settings; default: utils::Config().Cognito.
  std::optional<utils::CognitoConfig> cognito;
  // The API client; default: sdk::GetClient() at each call.
  std::function<std::shared_ptr<sdk::Client>()> client;
  // The current user's loader; default: a UserService of its own (the
  // current user is process-wide either way).
  UserService* users = nullptr;
  std::function<std::chrono::system_clock::time_point()> clock;
  // `n` random bytes; default: the system's secure source.
  std::function<base::Result<std::string>(size_t n)> random;
  // The loopback port to listen on; 0: a free one.
  int listen_port = 0;
  std::chrono::milliseconds shutdown_delay = kCallbackShutdownDelay;
  std::chrono::milliseconds abandon_timeout = kAbandonedSignInTimeout;
};

class AuthService {
 public:
  // Derives the sub-logger "service" = "AuthService"; start-up's first use
  // of the workbench logger, which it creates.
  AuthService();
  explicit AuthService(AuthServiceOptions options);
  ~AuthService();
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

  base::Status LoginWithEmailAndPassword(const std::string& email, const std::string& password);
  // The provider's authorize address, which the UI opens in the browser.
  base::Result<std::string> InitiateGoogleSignIn();
  base::Status SignupWithEmailAndPassword(const dto::SignupDto& request);
  // Signs out at the client ("auth:logout") and drops the current user.
  base::Status Logout();
  utils::CognitoConfig GetCognitoConfig() const;
  // Exchanges an authorization code at the token endpoint. A state that is
  // the pending one is used up and lends its PKCE verifier.
  base::Status ExchangeCodeForSession(const std::string& code, const std::string& state);
  // Opens a new loopback callback server and closes the one before.
  base::Result<int> StartLocalServer();
  void StopLocalServer();

  // For tests: how many loopback servers are listening.
  int OpenServers() const;

 private:
  struct LocalServer;

  std::shared_ptr<sdk::Client> client() const;
  utils::CognitoConfig cognito() const;
  std::chrono::system_clock::time_point now() const;
  void emit(std::string_view event) const;
  void handleCallback(const std::shared_ptr<LocalServer>& server, const httplib::Request& req, httplib::Response& res);
  base::Status exchange(const std::string& code, const std::string& verifier);
  void storeTokens(const std::string& access, const std::string& refresh, const std::string& id, int64_t expires_in);
  // Closes a server and waits for its tasks (not from its own tasks).
  static void closeServer(LocalServer& server);
  void timerLoop(std::shared_ptr<LocalServer> server);
  // Joins servers whose timers closed them.
  void reapLocked(std::vector<std::shared_ptr<LocalServer>>* done);

  AuthServiceOptions options_;
  internal::utils::Logger logger_;
  UiContextSlot ctx_;
  std::unique_ptr<UserService> own_users_;
  UserService* users_;

  mutable std::mutex mu_;
  std::shared_ptr<LocalServer> server_;                // the latest sign-in's
  std::vector<std::shared_ptr<LocalServer>> servers_;  // every one not yet joined
  std::string pending_state_;
  std::string pending_verifier_;
};

// The shared instance's construction.
AuthService* NewAuthService();

}  // namespace services
