// The hosted sign-in's shared state under load: sign-ins, callbacks,
// explicit stops and the servers' own timers all at once, and the current
// user loaded and dropped from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/http.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/form.h"
#include "services/auth_service.h"
#include "services/user_service.h"

namespace services {
namespace {

using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

std::string StateOf(const std::string& url) {
  const std::string key = "&state=";
  auto at = url.find(key);
  if (at == std::string::npos) return "";
  std::string state = url.substr(at + key.size());
  for (size_t p = state.find("%3D"); p != std::string::npos; p = state.find("%3D")) state.replace(p, 3, "=");
  return state;
}

TEST(AuthServiceConcurrencyTest, SignInsCallbacksAndTimersTogether) {
  RecordingUi ui;
  RecordingWriter log;
  UserService users(UserServiceOptions{log.Logger(), [] { return std::shared_ptr<sdk::Client>(); }});
  AuthServiceOptions options;
  options.logger = log.Logger();
  utils::CognitoConfig cognito;
  cognito.ClientId = "client";
  cognito.Domain = "127.0.0.1:1";  // nothing listens: every exchange fails at once
  cognito.RedirectSignIn = "https://127.0.0.1:1/forward";
  options.cognito = cognito;
  options.users = &users;
  options.client = [] { return std::shared_ptr<sdk::Client>(); };
  options.shutdown_delay = std::chrono::milliseconds(5);
  options.abandon_timeout = std::chrono::milliseconds(50);
  auto auth = std::make_unique<AuthService>(options);
  auth->SetContext(ui);

  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        auto url = auth->InitiateGoogleSignIn();
        if (!url) continue;
        const std::string state = StateOf(*url);
        // The port is in the state; ask the service's latest server instead.
        auto port = auth->StartLocalServer();
        if (!port) continue;
        base::HttpRequest r;
        r.url = "http://127.0.0.1:" + std::to_string(*port) + "/oauth2/google/callback?" +
                sdk::FormEncode({{"code", {"c"}}, {"state", {state}}});
        r.timeout = std::chrono::seconds(20);
        auto response = base::HttpDo(r);
        if (response && response->status == 200) answered.fetch_add(1);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 30; ++i) {
      auth->StopLocalServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_FALSE(users.GetCurrentUser());
      UserService::DropCurrentUser();
    }
  });
  for (auto& t : threads) t.join();

  // Every answered callback failed once, whether its state was current or not.
  EXPECT_EQ(static_cast<int>(ui.Events("auth:login_failed").size()), answered.load());
  EXPECT_TRUE(ui.Events("auth:login_successful").empty());
  auth->StopLocalServer();
  auth.reset();
}

}  // namespace
}  // namespace services
