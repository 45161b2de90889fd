// What the stand-in's tests share: a stand-in on a free port in a temporary
// data folder, a plain HTTPS client that trusts only the stand-in's CA, and
// a signed-in account.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http.h"
#include "base/testing/env.h"
#include "standin/json_util.h"
#include "standin/server.h"

namespace standin::testing {

// What one exchange came back with, as filled by Harness::Send. A request that got no response
// leaves status at 0 and the rest empty, so a check of the status also catches a failed
// connection.
struct Answer {
  int status = 0;
  std::string body;
  Json json;  // null when the body is not JSON
  base::HttpHeaders headers;
  // Header names compare without regard to case, as HTTP defines them, and the first match wins.
  // An absent header and an empty one both give "". The casts matter because std::tolower is
  // undefined for negative char values.
  std::string Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return "";
  }
};

struct Account {
  std::string email;
  std::string password;
  std::string access_token;
  std::string refresh_token;
};

class Harness {
 public:
  // Starts a stand-in in `dir` (a fresh temporary folder when empty).
  explicit Harness(std::string dir = "") : dir_(dir.empty() ? temp_.path() + "/data" : std::move(dir)) { Restart(); }

  // The old server is destroyed before the new one starts, so the two never share the data folder.
  // The folder itself stays, which lets a test check what survives a restart; console_ keeps its
  // earlier lines too. ASSERT_TRUE needs a void function, and on failure it returns with server_
  // still null.
  void Restart() {
    server_.reset();
    ServerOptions options;
    options.data_dir = dir_;
    // Cheap hashes for tests; each hash records its own count.
    options.password_iterations = 1000;
    options.app_version = "1.2.3";
    options.console = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      console_.push_back(line);
    };
    auto s = Server::Start(std::move(options));
    ASSERT_TRUE(s) << s.error().What();
    server_ = std::move(*s);
  }
  void Stop() { server_.reset(); }

  // Needs a running server: after Stop() or a failed Restart() there is nothing to dereference.
  Server& server() { return *server_; }
  const std::string& dir() const { return dir_; }
  // Returns a copy made under the lock, so the caller can read it while the callback from
  // Restart() goes on appending.
  std::vector<std::string> Console() {
    std::lock_guard lock(mu_);
    return console_;
  }

  // The common base of the calls below. Redirects are not followed, so a test sees the redirect
  // answer itself. URL and CA file come from the running server, so a request should be built anew
  // after a restart.
  base::HttpRequest Request(const std::string& method, const std::string& path) const {
    base::HttpRequest r;
    r.method = method;
    r.url = server_->Url(path);
    r.ca_file = server_->CaFile();
    r.follow_redirects = false;
    r.timeout = std::chrono::seconds(30);
    return r;
  }

  // Uses EXPECT because ASSERT cannot stand in a function that returns a value; the early return
  // then keeps a failed response from being read.
  static Answer Send(const base::HttpRequest& request) {
    Answer a;
    auto response = base::HttpDo(request);
    EXPECT_TRUE(response) << request.method << " " << request.url << ": " << response.error().What();
    if (!response) return a;
    a.status = response->status;
    a.body = response->body;
    a.headers = response->headers;
    auto parsed = ParseJson(a.body);
    if (parsed) a.json = std::move(*parsed);
    return a;
  }

  // A REST call as the workbench makes it: JSON body ("null" when none),
  // bearer token.
  Answer Api(const std::string& method, const std::string& path, const Json& body = nullptr,
             const std::string& token = "") const {
    base::HttpRequest r = Request(method, path);
    // With no token the header is still sent, as "Bearer " with nothing after it.
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
    r.body = body.dump();
    return Send(r);
  }

  // An empty `client` stands for the server's own client id; pass another to try a foreign one.
  // The answer comes back unchecked, so refused sign-ins can be tested too.
  Answer InitiateAuth(const std::string& email, const std::string& password, const std::string& client = "") const {
    base::HttpRequest r = Request("POST", "/idp");
    r.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                 {"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}};
    r.body = Json{{"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}},
                  {"ClientId", client.empty() ? server_->ClientId() : client},
                  {"AuthFlow", "USER_PASSWORD_AUTH"}}
                 .dump();
    return Send(r);
  }

  Answer Form(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) const {
    base::HttpRequest r = Request("POST", path);
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    std::string body;
    for (const auto& [k, v] : fields) {
      // Keys and values are encoded before joining, so separators inside them survive: the fields
      // a=1 and b=x&y become "a=1&b=x%26y".
      if (!body.empty()) body += "&";
      body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    r.body = body;
    return Send(r);
  }

  // Signs up, activates with the code the stand-in "mailed" and signs in.
  Account SignUp(const std::string& email, const std::string& password = "correct horse") {
    Account a{email, password, "", ""};
    Answer up = Api("POST", "/api/users/signup",
                    Json{{"email", email}, {"password", password}, {"first_name", "Ada"}, {"last_name", "Byron"}});
    EXPECT_EQ(up.status, 200) << up.body;
    auto code = server_->LastCode(email);
    EXPECT_TRUE(code);
    Answer act = Api("POST", "/api/users/activate", Json{{"email", email}, {"code", code.value_or("")}});
    EXPECT_EQ(act.status, 200) << act.body;
    Answer in = InitiateAuth(email, password);
    EXPECT_EQ(in.status, 200) << in.body;
    // The expectations above record a failure but go on. Without this guard, reading a token out
    // of an error answer would throw; with it, the tokens stay empty.
    if (in.status == 200) {
      a.access_token = in.json["AuthenticationResult"]["AccessToken"].get<std::string>();
      a.refresh_token = in.json["AuthenticationResult"]["RefreshToken"].get<std::string>();
    }
    return a;
  }

  Answer UploadImage(const std::string& token, const std::string& bytes, const std::string& file_name,
                     const std::string& name) const {
    base::HttpRequest r = Request("POST", "/api/users/images");
    r.headers = {{"Authorization", "Bearer " + token}};
    base::MultipartForm form;
    form.AddFile("image", file_name, "application/octet-stream", bytes);
    form.AddField("name", name);
    r.form = std::move(form);
    return Send(r);
  }

 private:
  // Declared before dir_, whose initializer reads its path, and therefore also destroyed after it.
  base::testing::TempDir temp_;
  std::string dir_;
  std::unique_ptr<Server> server_;
  std::mutex mu_;
  std::vector<std::string> console_;
};

// The smallest PNG: one transparent pixel.
inline std::string TinyPng() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
      0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0d, 0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The length is passed explicitly because the data holds zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace standin::testing
