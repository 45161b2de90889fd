// Helpers for this folder's tests: the recording UI context and log writer,
// and a rig of two loopback peers (the REST API over plain HTTP, the
// identity provider over HTTPS with a throw-away certificate) with a
// client pointed at them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/testing/env.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/client.h"
#include "tests/fakes/http_server.h"
#include "tests/fakes/tls_cert.h"

namespace sdk::testing {

using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

// An answer a scripted route gives.
struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// Answers in turn; the last one for good.
inline fakes::HttpServer::Handler Script(std::vector<Answer> answers) {
  auto shared = std::make_shared<std::vector<Answer>>(std::move(answers));
  auto next = std::make_shared<std::atomic<size_t>>(0);
  return [shared, next](const httplib::Request&, httplib::Response& res) {
    size_t i = std::min(next->fetch_add(1), shared->size() - 1);
    const Answer& a = (*shared)[i];
    res.status = a.status;
    res.set_content(a.body, a.content_type);
  };
}

inline std::string TokenAnswer(const std::string& access, const std::string& id = "id-token-2",
                               int64_t expires_in = 3600) {
  return fmt::format(R"({{"access_token":"{}","refresh_token":"","token_type":"Bearer","id_token":"{}",)"
                     R"("expires_in":{}}})",
                     access, id, expires_in);
}

inline const TimePoint kNow = TimePoint{} + std::chrono::seconds(1'800'000'000);

class ClientRig : public ::testing::Test {
 protected:
  void SetUp() override {
    auto api = fakes::HttpServer::Start();
    ASSERT_TRUE(api) << api.error().What();
    api_ = std::move(*api);
    // One certificate for the whole process: making a key is the slow part.
    static base::testing::TempDir cert_dir;
    static const base::Result<fakes::TlsCert> cert = fakes::WriteSelfSignedCert(cert_dir.path());
    ASSERT_TRUE(cert) << cert.error().What();
    cert_ = *cert;
    auto idp = fakes::HttpServer::StartTls(cert_);
    ASSERT_TRUE(idp) << idp.error().What();
    idp_ = std::move(*idp);
    client_ = MakeClient(Options());
  }

  // Debug on (plain HTTP to the loopback API), debug level, both loggers
  // recording, the identity provider trusted through the test CA file.
  ClientOptions Options(internal::utils::Level level = internal::utils::Level::kDebug) {
    ClientOptions o;
    o.Debug = true;
    o.Version = "1.2.3";
    o.CognitoDomain = fmt::format("127.0.0.1:{}", idp_->Port());
    o.CognitoClientId = "client-id";
    o.WorkbenchLogger = internal::utils::Logger({log_}, level);
    o.DefaultLogger = internal::utils::Logger({default_log_}, level);
    o.CaFile = cert_.cert_file;
    o.Clock = [] { return kNow; };
    return o;
  }

  std::shared_ptr<Client> MakeClient(ClientOptions options) {
    return NewClient(fmt::format("127.0.0.1:{}", api_->Port()), &ui_, std::move(options));
  }

  void SignIn(const std::string& access = "access-1", const std::string& refresh = "refresh-1") {
    client_->SetAccessToken(access);
    client_->SetRefreshToken(refresh);
  }

  fakes::TlsCert cert_;
  std::unique_ptr<fakes::HttpServer> api_;
  std::unique_ptr<fakes::HttpServer> idp_;
  RecordingUi ui_;
  std::shared_ptr<RecordingWriter> log_ = std::make_shared<RecordingWriter>();
  std::shared_ptr<RecordingWriter> default_log_ = std::make_shared<RecordingWriter>();
  std::shared_ptr<Client> client_;
};

}  // namespace sdk::testing
