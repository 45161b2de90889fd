// For the services' tests against the local stand-in of the maker's server:
// a stand-in with a signed-up account, an API client signed in as it, a
// recording UI context and a recording log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/client.h"
#include "standin/testing/harness.h"

namespace services::testing {

class StandinRig {
 public:
  StandinRig() {
    account_ = harness_.SignUp("ada@example.com");
    Connect();
  }

  // A new client signed in with the same account (after a restart).
  void Connect() {
    sdk::ClientOptions options;
    options.CaFile = harness_.server().CaFile();
    options.WorkbenchLogger = log_.Logger();
    options.DefaultLogger = log_.Logger();
    client_ = sdk::NewClient(harness_.server().Host(), &ui_, std::move(options));
    client_->SetAccessToken(account_.access_token);
    client_->SetRefreshToken(account_.refresh_token);
  }
  // Access tokens live in the stand-in's memory: a restart signs in again.
  void Restart() {
    harness_.Restart();
    auto in = harness_.InitiateAuth(account_.email, account_.password);
    ASSERT_EQ(in.status, 200) << in.body;
    account_.access_token = in.json["AuthenticationResult"]["AccessToken"].get<std::string>();
    account_.refresh_token = in.json["AuthenticationResult"]["RefreshToken"].get<std::string>();
    Connect();
  }

  standin::testing::Harness& harness() { return harness_; }
  standin::Server& server() { return harness_.server(); }
  webview::testing::RecordingUi& ui() { return ui_; }
  internal::utils::testing::RecordingWriter& log() { return log_; }
  std::shared_ptr<sdk::Client> client() const { return client_; }
  const standin::testing::Account& account() const { return account_; }

  // The requests the stand-in saw with this method and a path starting so.
  std::vector<standin::Exchange> Seen(const std::string& method, const std::string& path_prefix) const {
    std::vector<standin::Exchange> out;
    for (const standin::Exchange& e : harness_.server().Requests()) {
      if (e.method == method && e.path.rfind(path_prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }

 private:
  mutable standin::testing::Harness harness_;
  webview::testing::RecordingUi ui_;
  internal::utils::testing::RecordingWriter log_;
  standin::testing::Account account_;
  std::shared_ptr<sdk::Client> client_;
};

}  // namespace services::testing
