// Uploads and token refreshes against a loopback HTTPS server playing the
// maker's server and the identity provider, and once against the local
// stand-in of both.
#include <atomic>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "inspector/upload_service.h"
#include "internal/utils/testing/recording_writer.h"
#include "standin/testing/harness.h"
#include "tests/fakes/http_server.h"

namespace inspector {
namespace {

struct UploadTest : ::testing::Test {
  base::testing::TempDir dir;
  internal::utils::testing::RecordingWriter log;
  std::unique_ptr<fakes::HttpServer> server;
  std::unique_ptr<ImageUploadService> uploader;
  std::atomic<int> refreshes{0};

  void SetUp() override {
    auto cert = fakes::WriteSelfSignedCert(dir.path());
    ASSERT_TRUE(cert);
    auto s = fakes::HttpServer::StartTls(*cert);
    ASSERT_TRUE(s);
    server = std::move(*s);
    UploadOptions o;
    o.access_token = "OLD-ACCESS";
    o.refresh_token = "REFRESH-1";
    o.cognito_domain = "auth.invalid";
    o.cognito_client_id = "client-1";
    o.base_url = server->Url("");
    o.ca_file = cert->cert_file;
    o.token_url = server->Url("/oauth2/token");
    uploader = std::make_unique<ImageUploadService>(std::move(o), log.Logger());
  }

  // The upload route answers 401 to any token but `accepted`.
  void Library(int status, std::string body, std::string accepted = "OLD-ACCESS") {
    server->Route("POST", "/api/users/images", [=](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Bearer " + accepted) {
        res.status = 401;
        res.set_content(R"({"message":"Unauthorized"})", "application/json");
        return;
      }
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  void TokenEndpoint(int status, std::string body) {
    server->Route("POST", "/oauth2/token", [=, this](const httplib::Request&, httplib::Response& res) {
      ++refreshes;
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
};

TEST_F(UploadTest, AnswerTable) {
  struct Case {
    int status;
    std::string body;
    bool success;
  };
  const std::vector<Case> cases = {
      {201, R"({"id":7,"name":"a","url":"https://img/7.png"})", true},
      {200, R"({"id":7,"name":"a","url":"https://img/7.png"})", true},
      {200, R"({"ok":true})", false},                 // no image record
      {201, R"({"id":7,"url":"https://img/7.png"})", false},  // a record without its name
      {201, R"({"name":"a","url":"https://img/7.png"})", false},
      {201, R"({"id":7,"name":"a"})", false},
      {500, R"({"success":true,"id":1,"url":"u"})", false},
      {200, "null", false},
  };
  for (const auto& c : cases) {
    Library(c.status, c.body);
    auto answer = uploader->UploadImage("PNGBYTES", "a.png", "a");
    ASSERT_TRUE(answer) << answer.error().What();
    EXPECT_EQ((*answer)["success"], c.success) << c.body;
    EXPECT_EQ((*answer)["status"], c.status);
  }
  Library(200, "<html>proxy</html>");
  auto raw = uploader->UploadImage("PNGBYTES", "a.png", "a");
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)["success"], false);
  EXPECT_EQ((*raw)["raw"], "<html>proxy</html>");
  EXPECT_EQ((*raw)["status"], 200);

  const auto last = server->Requests().back();
  const auto* image = last.Part("image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->file_name, "a.png");
  EXPECT_EQ(image->content_type, "application/octet-stream");
  EXPECT_EQ(image->content, "PNGBYTES");
  ASSERT_NE(last.Part("name"), nullptr);
  EXPECT_EQ(last.Part("name")->content, "a");
}

TEST_F(UploadTest, RefreshesOnceOn401) {
  Library(201, R"({"id":1,"name":"a","url":"https://img/1.png"})", "NEW-ACCESS");
  TokenEndpoint(200, R"({"access_token":"NEW-ACCESS","token_type":"Bearer"})");
  auto answer = uploader->UploadImage("PNG", "a.png", "a");
  ASSERT_TRUE(answer) << answer.error().What();
  EXPECT_EQ((*answer)["success"], true);
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(uploader->Tokens(), (std::pair<std::string, std::string>{"NEW-ACCESS", "REFRESH-1"}));
  const auto reqs = server->Requests();
  const auto grant = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.path == "/oauth2/token"; });
  ASSERT_NE(grant, reqs.end());
  EXPECT_EQ(grant->body, "grant_type=refresh_token&refresh_token=REFRESH-1&client_id=client-1");
  EXPECT_EQ(grant->Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(UploadTest, A401AfterTheRefreshIsTheAnswer) {
  Library(201, "{}", "NEVER");
  TokenEndpoint(200, R"({"access_token":"NEW-ACCESS","refresh_token":"REFRESH-2"})");
  auto answer = uploader->UploadImage("PNG", "a.png", "a");
  ASSERT_TRUE(answer) << answer.error().What();
  EXPECT_EQ((*answer)["status"], 401);
  EXPECT_EQ((*answer)["success"], false);
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(uploader->Tokens().second, "REFRESH-2");
}

TEST_F(UploadTest, FailedRefreshes) {
  Library(201, "{}", "NEVER");
  TokenEndpoint(400, R"({"error":"invalid_grant"})");
  auto refused = uploader->UploadImage("PNG", "a.png", "a");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().What().find("status 400"), std::string::npos);
  EXPECT_NE(refused.error().What().find("invalid_grant"), std::string::npos);
  TokenEndpoint(200, R"({"access_token":""})");
  EXPECT_FALSE(uploader->UploadImage("PNG", "a.png", "a"));
  EXPECT_EQ(uploader->Tokens(), (std::pair<std::string, std::string>{"OLD-ACCESS", "REFRESH-1"}));
}

TEST_F(UploadTest, NamesAndEmptyImages) {
  Library(201, R"({"id":1,"url":"u"})");
  ASSERT_TRUE(uploader->UploadImage("PNG", "shot.png", ""));
  EXPECT_EQ(server->Requests().back().Part("name")->content, "shot.png");
  ASSERT_TRUE(uploader->UploadImage("PNG", "", ""));
  EXPECT_EQ(server->Requests().back().Part("image")->file_name, kDefaultUploadFileName);
  EXPECT_EQ(server->Requests().back().Part("name")->content, kDefaultUploadFileName);
  const size_t before = server->RequestCount();
  EXPECT_FALSE(uploader->UploadImage("", "a.png", "a"));
  EXPECT_EQ(server->RequestCount(), before);
}

// The stand-in's own identity provider: an expired access token is
// refreshed with the workbench's refresh token, and the upload sent again
// lands in the library.
TEST(UploadStandinTest, AnExpiredTokenIsRefreshedAtTheStandinsIdentityProvider) {
  standin::testing::Harness h;
  standin::testing::Account account = h.SignUp("ada@example.com");
  internal::utils::testing::RecordingWriter log;
  UploadOptions o;
  o.access_token = account.access_token;
  o.refresh_token = account.refresh_token;
  o.cognito_domain = h.server().IdentityHost();
  o.cognito_client_id = h.server().ClientId();
  o.base_url = h.server().Url("");
  o.ca_file = h.server().CaFile();
  ImageUploadService uploader(std::move(o), log.Logger());
  h.server().ExpireAccessTokens();
  h.server().ClearRequests();

  auto answer = uploader.UploadImage(standin::testing::TinyPng(), "button.png", "Button");
  ASSERT_TRUE(answer) << answer.error().What();
  EXPECT_EQ((*answer)["success"], true) << answer->dump();
  EXPECT_EQ((*answer)["status"], 200);
  EXPECT_EQ((*answer)["name"], "Button");
  EXPECT_TRUE((*answer)["id"].is_number_integer());
  EXPECT_TRUE((*answer)["url"].get<std::string>().starts_with(h.server().Url("/files/")));
  EXPECT_NE(uploader.Tokens().first, account.access_token);
  EXPECT_EQ(uploader.Tokens().second, account.refresh_token);

  std::vector<std::string> exchanges;
  for (const auto& e : h.server().Requests()) exchanges.push_back(fmt::format("{} {} {}", e.method, e.path, e.status));
  EXPECT_EQ(exchanges, (std::vector<std::string>{"POST /api/users/images 401", "POST /idp/oauth2/token 200",
                                                 "POST /api/users/images 200"}));
  // The new token works: the image is in the library.
  auto listed = h.Api("GET", "/api/users/images?name=&page=1&page_size=10", nullptr, uploader.Tokens().first);
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.json["total_rows"], 1);
}

}  // namespace
}  // namespace inspector
