// The stand-in's identity provider, account flows, records across a
// restart, and the test switches (recording, faults).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "standin/crypto.h"
#include "standin/testing/harness.h"

namespace standin {
namespace {

using base::testing::ReadFile;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Account;
using testing::Answer;
using testing::Harness;

// The query of a Location header, decoded.
std::map<std::string, std::string> QueryOf(const std::string& location) {
  std::map<std::string, std::string> out;
  size_t mark = location.find('?');
  if (mark == std::string::npos) return out;
  httplib::Params params;
  httplib::detail::parse_query_text(location.substr(mark + 1), params);
  for (const auto& [k, v] : params) out[k] = v;
  return out;
}

TEST(StandinIdentityTest, PasswordSignInAnswersLikeTheProvider) {
  Harness h;
  Account a = h.SignUp("sam@example.com", "letmein99");
  struct Case {
    std::string email, password, client;
    int status;
    std::string type;
  };
  for (const Case& c :
       {Case{"sam@example.com", "letmein99", "", 200, ""}, Case{"SAM@example.com", "letmein99", "", 200, ""},
        Case{"sam@example.com", "wrong", "", 400, "NotAuthorizedException"},
        Case{"nobody@example.com", "letmein99", "", 400, "NotAuthorizedException"},
        Case{"sam@example.com", "letmein99", "other-client", 400, "ResourceNotFoundException"},
        Case{"", "letmein99", "", 400, "InvalidParameterException"}}) {
    SCOPED_TRACE(c.email + "/" + c.password + "/" + c.client);
    Answer in = h.InitiateAuth(c.email, c.password, c.client);
    EXPECT_EQ(in.status, c.status) << in.body;
    if (c.status == 200) {
      const Json& r = in.json["AuthenticationResult"];
      for (const char* key : {"AccessToken", "RefreshToken", "IdToken", "TokenType", "ExpiresIn"}) {
        EXPECT_TRUE(r.contains(key)) << key;
      }
      EXPECT_EQ(r["ExpiresIn"], 3600);
      EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, r["AccessToken"].get<std::string>()).status, 200);
    } else {
      EXPECT_EQ(in.json["__type"], c.type);
    }
  }
  // Five wrong passwords in a row (one above) lock the address for a while,
  // also against the right one.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(h.InitiateAuth("sam@example.com", "guess").json["message"], "Incorrect username or password.");
  EXPECT_EQ(h.InitiateAuth("sam@example.com", "letmein99").json["message"], "Password attempts exceeded");

  base::HttpRequest other = h.Request("POST", "/idp");
  other.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                   {"X-Amz-Target", "AWSCognitoIdentityProviderService.SignUp"}};
  other.body = "{}";
  EXPECT_EQ(Harness::Send(other).json["__type"], "UnknownOperationException");
}

TEST(StandinIdentityTest, HostedSignInExchangesACodeOnceAndRefreshes) {
  Harness h;
  Account a = h.SignUp("gail@example.com", "pass word 1");
  Server& s = h.server();
  const std::string state = "eyJsb2NhbF9wb3J0Ijo0MzIxNSwidGltZXN0YW1wIjoxNzAwMDAwMDAwfQ==";  // {"local_port":43215,...}
  const std::string authorize =
      "/idp/oauth2/authorize?client_id=" + s.ClientId() +
      "&identity_provider=Google&redirect_uri=" + httplib::detail::encode_query_param(s.ForwardUrl()) +
      "&response_type=code&scope=email+openid+profile&state=" + httplib::detail::encode_query_param(state);
  Answer page = Harness::Send(h.Request("GET", authorize));
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("action=\"/idp/login\""));
  EXPECT_EQ(Harness::Send(h.Request("GET", "/idp/oauth2/authorize?client_id=" + s.ClientId() +
                                               "&redirect_uri=https%3A%2F%2Fevil.example%2F&response_type=code"))
                .status,
            400);

  auto login = [&](const std::string& password) {
    return h.Form("/idp/login", {{"client_id", s.ClientId()},
                                 {"redirect_uri", s.ForwardUrl()},
                                 {"state", state},
                                 {"email", "gail@example.com"},
                                 {"password", password}});
  };
  Answer wrong = login("nope");
  EXPECT_EQ(wrong.status, 200);
  EXPECT_THAT(wrong.body, HasSubstr("Incorrect username or password."));
  Answer right = login("pass word 1");
  ASSERT_EQ(right.status, 302);
  const std::string location = right.Header("Location");
  EXPECT_EQ(location.rfind(s.ForwardUrl() + "?", 0), 0u) << location;
  auto query = QueryOf(location);
  EXPECT_EQ(query["state"], state);
  const std::string code = query["code"];
  ASSERT_FALSE(code.empty());

  // The forwarding page sends the browser on to the workbench's loopback port.
  Answer forward = Harness::Send(h.Request("GET", location.substr(location.find("/signin/forward"))));
  ASSERT_EQ(forward.status, 302);
  EXPECT_EQ(forward.Header("Location").rfind("http://localhost:43215/oauth2/google/callback?", 0), 0u);
  EXPECT_EQ(QueryOf(forward.Header("Location"))["code"], code);
  EXPECT_EQ(Harness::Send(h.Request("GET", "/signin/forward?code=x&state=bm90IGpzb24=")).status, 400);

  auto exchange = [&] {
    return h.Form("/idp/oauth2/token", {{"client_id", s.ClientId()},
                                        {"code", code},
                                        {"grant_type", "authorization_code"},
                                        {"redirect_uri", s.ForwardUrl()}});
  };
  Answer tokens = exchange();
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  for (const char* key : {"access_token", "refresh_token", "token_type", "id_token", "expires_in"}) {
    EXPECT_TRUE(tokens.json.contains(key)) << key;
  }
  Answer again = exchange();
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json["error"], "invalid_grant");

  Answer refreshed = h.Form("/idp/oauth2/token", {{"client_id", s.ClientId()},
                                                  {"grant_type", "refresh_token"},
                                                  {"refresh_token", tokens.json["refresh_token"].get<std::string>()}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_FALSE(refreshed.json.contains("refresh_token"));
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, refreshed.json["access_token"].get<std::string>()).json["email"],
            "gail@example.com");
  Answer bad = h.Form("/idp/oauth2/token",
                      {{"client_id", s.ClientId()}, {"grant_type", "refresh_token"}, {"refresh_token", "forged"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json["error"], "invalid_grant");
  Answer client = h.Form("/idp/oauth2/token", {{"client_id", "x"}, {"grant_type", "refresh_token"}});
  EXPECT_EQ(client.json["error"], "invalid_client");
}

// RFC 7636's own example pair.
constexpr char kVerifier[] = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr char kChallenge[] = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

TEST(StandinIdentityTest, HostedSignInWithPkceNeedsTheVerifier) {
  Harness h;
  h.SignUp("pia@example.com", "pass word 1");
  Server& s = h.server();
  const std::string state = "eyJsb2NhbF9wb3J0Ijo0MzIxNX0=";
  auto authorize = [&](const std::string& challenge, const std::string& method) {
    return Harness::Send(h.Request(
        "GET", "/idp/oauth2/authorize?client_id=" + s.ClientId() + "&code_challenge=" + challenge +
                   "&code_challenge_method=" + method + "&identity_provider=Google&redirect_uri=" +
                   httplib::detail::encode_query_param(s.ForwardUrl()) + "&response_type=code&state=" + state));
  };
  Answer page = authorize(kChallenge, "S256");
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr(std::string("name=\"code_challenge\" value=\"") + kChallenge + "\""));
  EXPECT_THAT(page.body, HasSubstr("name=\"code_challenge_method\" value=\"S256\""));
  // Only S256: a plain challenge is the verifier itself.
  Answer plain = authorize(kVerifier, "plain");
  ASSERT_EQ(plain.status, 302);
  EXPECT_EQ(QueryOf(plain.Header("Location"))["error"], "invalid_request");

  auto code = [&] {
    Answer in = h.Form("/idp/login", {{"client_id", s.ClientId()},
                                      {"redirect_uri", s.ForwardUrl()},
                                      {"state", state},
                                      {"code_challenge", kChallenge},
                                      {"code_challenge_method", "S256"},
                                      {"email", "pia@example.com"},
                                      {"password", "pass word 1"}});
    EXPECT_EQ(in.status, 302);
    auto query = QueryOf(in.Header("Location"));
    EXPECT_EQ(query["state"], state);
    return query["code"];
  };
  auto exchange = [&](const std::string& c, const std::string& verifier) {
    std::vector<std::pair<std::string, std::string>> form = {{"client_id", s.ClientId()},
                                                             {"code", c},
                                                             {"grant_type", "authorization_code"},
                                                             {"redirect_uri", s.ForwardUrl()}};
    if (!verifier.empty()) form.emplace_back("code_verifier", verifier);
    return h.Form("/idp/oauth2/token", form);
  };
  struct Case {
    std::string verifier;
    int status;
  };
  for (const Case& c : {Case{"", 400}, Case{std::string(kVerifier).substr(1) + "A", 400}, Case{kVerifier, 200}}) {
    Answer answer = exchange(code(), c.verifier);
    EXPECT_EQ(answer.status, c.status) << c.verifier << " " << answer.body;
    if (c.status == 400) {
      EXPECT_EQ(answer.json["error"], "invalid_grant");
    }
  }
}

TEST(StandinAccountsTest, ActivationAndPasswordReset) {
  Harness h;
  Answer up =
      h.Api("POST", "/api/users/signup",
            Json{{"email", "Dee@Example.com"}, {"password", "first pass"}, {"first_name", "Dee"}, {"last_name", ""}});
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(up.json["email"], "dee@example.com");
  auto first = h.server().LastCode("dee@example.com");
  ASSERT_TRUE(first);
  EXPECT_THAT(h.Console(), ::testing::Contains("activation code for dee@example.com: " + *first));

  // Signed in but not activated: the API asks for the code.
  Answer in = h.InitiateAuth("dee@example.com", "first pass");
  ASSERT_EQ(in.status, 200);
  const std::string token = in.json["AuthenticationResult"]["AccessToken"].get<std::string>();
  Answer me = h.Api("GET", "/api/users/me", nullptr, token);
  EXPECT_EQ(me.status, 401);
  EXPECT_EQ(me.json["details"]["code"], "user_requires_activation_otp");

  Answer resent = h.Api("POST", "/api/users/resend-activation-otp", Json{{"email", "dee@example.com"}});
  EXPECT_EQ(resent.json["timesSent"], 2);
  auto second = h.server().LastCode("dee@example.com");
  EXPECT_EQ(h.Api("POST", "/api/users/activate", Json{{"email", "dee@example.com"}, {"code", "x"}}).status, 400);
  Answer activated = h.Api("POST", "/api/users/activate", Json{{"email", "dee@example.com"}, {"code", *second}});
  EXPECT_EQ(activated.status, 200) << activated.body;
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, token).status, 200);

  // Five wrong codes use a reset code up.
  ASSERT_EQ(h.Api("POST", "/api/users/request-password-reset", Json{{"email", "dee@example.com"}}).status, 200);
  auto reset = h.server().LastCode("dee@example.com");
  for (int i = 0; i < 5; ++i) {
    Answer wrong = h.Api("POST", "/api/users/reset-password",
                         Json{{"email", "dee@example.com"}, {"code", "99999x"}, {"password", "second pass"}});
    EXPECT_EQ(wrong.json["message"], "the reset code is wrong");
  }
  Answer locked = h.Api("POST", "/api/users/reset-password",
                        Json{{"email", "dee@example.com"}, {"code", *reset}, {"password", "second pass"}});
  EXPECT_EQ(locked.status, 400);
  EXPECT_THAT(locked.json["message"].get<std::string>(), HasSubstr("too many wrong codes"));

  ASSERT_EQ(h.Api("POST", "/api/users/request-password-reset", Json{{"email", "dee@example.com"}}).status, 200);
  reset = h.server().LastCode("dee@example.com");
  Answer done = h.Api("POST", "/api/users/reset-password",
                      Json{{"email", "dee@example.com"}, {"code", *reset}, {"password", "second pass"}});
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(h.InitiateAuth("dee@example.com", "first pass").status, 400);
  EXPECT_EQ(h.InitiateAuth("dee@example.com", "second pass").status, 200);
  // The old sign-in's refresh token no longer works.
  Answer old = h.Form("/idp/oauth2/token",
                      {{"client_id", h.server().ClientId()},
                       {"grant_type", "refresh_token"},
                       {"refresh_token", in.json["AuthenticationResult"]["RefreshToken"].get<std::string>()}});
  EXPECT_EQ(old.json["error"], "invalid_grant");
}

TEST(StandinStoreTest, RecordsSurviveARestart) {
  Harness h;
  Account a = h.SignUp("rita@example.com", "kept secret 1");
  const Json graph = {{"nodes", Json::array({{{"id", "start"}, {"type", "start"}}, {{"id", "end"}, {"type", "end"}}})},
                      {"edges", Json::array({{{"id", "start-end"}, {"source", "start"}, {"target", "end"}}})}};
  Answer macro = h.Api("POST", "/api/macros/",
                       Json{{"name", "Keep"}, {"description", ""}, {"target_device", "desktop"}}, a.access_token);
  const int64_t id = macro.json["id"].get<int64_t>();
  ASSERT_EQ(h.Api("PUT", fmt::format("/api/macros/{}", id),
                  Json{{"blocks", graph}, {"name", "Keep"}, {"description", "x"}}, a.access_token)
                .status,
            200);
  Answer group = h.Api("POST", "/api/emulator/groups/", Json{{"name", "G"}, {"description", ""}}, a.access_token);
  ASSERT_EQ(h.Api("POST", "/api/emulator/devices/",
                  Json{{"name", "D"}, {"port", 5555}, {"group_id", group.json["id"]}, {"macro_id", id}}, a.access_token)
                .status,
            201);
  Answer image = h.UploadImage(a.access_token, testing::TinyPng(), "b.png", "B");

  // Nothing secret is on disk in clear.
  const std::string records = ReadFile(h.dir() + "/records.json");
  EXPECT_THAT(records, Not(HasSubstr("kept secret 1")));
  EXPECT_THAT(records, Not(HasSubstr(a.access_token)));
  EXPECT_THAT(records, Not(HasSubstr(a.refresh_token)));
  EXPECT_THAT(records, HasSubstr(Sha256Hex(a.refresh_token)));
  struct stat st{};
  ASSERT_EQ(::stat((h.dir() + "/records.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string ca = ReadFile(h.server().CaFile());

  h.Restart();
  EXPECT_EQ(ReadFile(h.server().CaFile()), ca);  // the same CA: clients keep trusting it
  // Access tokens live in memory: the old one gets a 401, the refresh token a new one.
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, a.access_token).status, 401);
  Answer refreshed = h.Form(
      "/idp/oauth2/token",
      {{"client_id", h.server().ClientId()}, {"grant_type", "refresh_token"}, {"refresh_token", a.refresh_token}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const std::string token = refreshed.json["access_token"].get<std::string>();
  Answer kept = h.Api("GET", fmt::format("/api/macros/{}", id), nullptr, token);
  EXPECT_EQ(kept.json["description"], "x");
  EXPECT_EQ(kept.json["blocks"], graph);
  Answer groups = h.Api("GET", "/api/emulator/groups/?page=1&page_size=10", nullptr, token);
  ASSERT_EQ(groups.json["rows"].size(), 1u);
  EXPECT_EQ(groups.json["rows"][0]["devices"][0]["macro"]["name"], "Keep");
  Answer img = h.Api("GET", fmt::format("/api/users/images/{}", image.json["id"].get<int64_t>()), nullptr, token);
  base::HttpRequest get;
  get.url = img.json["url"].get<std::string>();
  get.ca_file = h.server().CaFile();
  EXPECT_EQ(Harness::Send(get).body, testing::TinyPng());
  EXPECT_EQ(h.InitiateAuth("rita@example.com", "kept secret 1").status, 200);
  // New records do not reuse identifiers.
  Answer next =
      h.Api("POST", "/api/macros/", Json{{"name", "Next"}, {"description", ""}, {"target_device", "mobile"}}, token);
  EXPECT_GT(next.json["id"].get<int64_t>(), id);
}

TEST(StandinStoreTest, ADamagedRecordsFileIsNeverOverwritten) {
  base::testing::TempDir dir;
  std::filesystem::create_directories(dir / "data");
  {
    std::ofstream(dir / "data/records.json") << "{\"users\": [";
  }
  ServerOptions options;
  options.data_dir = dir / "data";
  auto s = Server::Start(options);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().What(), HasSubstr("records.json"));
  EXPECT_EQ(ReadFile(dir / "data/records.json"), "{\"users\": [");
}

// The workbench's group list sorts by "devices_count"; the rows carry the
// count as "no_of_devices" only.
TEST(StandinGroupsTest, SortsGroupsByDeviceCount) {
  Harness h;
  Account a = h.SignUp("gail@example.com");
  for (int n : {1, 3, 0}) {
    Answer g = h.Api("POST", "/api/emulator/groups/", Json{{"name", fmt::format("G{}", n)}, {"description", ""}},
                     a.access_token);
    ASSERT_EQ(g.status, 201) << g.body;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(
          h.Api("POST", "/api/emulator/devices/",
                Json{{"name", fmt::format("D{}", i)}, {"port", 5555 + i}, {"group_id", g.json["id"]}}, a.access_token)
              .status,
          201);
    }
  }
  for (const auto& [sort, names] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"-devices_count", {"G3", "G1", "G0"}}, {"devices_count", {"G0", "G1", "G3"}}}) {
    Answer list = h.Api("GET", "/api/emulator/groups/?description=&name=&page=1&page_size=9&sort=" + sort, nullptr,
                        a.access_token);
    ASSERT_EQ(list.status, 200) << list.body;
    std::vector<std::string> got;
    for (const Json& row : list.json["rows"]) {
      got.push_back(row["name"].get<std::string>());
      EXPECT_FALSE(row.contains("devices_count"));
    }
    EXPECT_EQ(got, names) << sort;
  }
}

TEST(StandinFaultsTest, StatusDelayDropAndMalformedBodiesPerRoute) {
  Harness h;
  Account a = h.SignUp("fay@example.com");
  Server& s = h.server();
  s.ClearRequests();

  // A status, once, on one route only.
  {
    Fault f;
    f.method = "GET";
    f.path = "/api/users/me";
    f.status = 503;
    f.body = R"({"message":"down"})";
    f.times = 1;
    s.AddFault(f);
  }
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, a.access_token).status, 503);
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, a.access_token).status, 200);
  EXPECT_EQ(h.Api("GET", "/api/macros/categories", nullptr, a.access_token).status, 200);

  // A 401 that names the activation case, for clients' 401 handling.
  {
    Fault f;
    f.path = "/api/macros/.*";
    f.status = 401;
    f.body = R"({"details":{"code":"user_requires_activation_otp"},"message":"activate"})";
    f.times = 1;
    s.AddFault(f);
  }
  EXPECT_EQ(h.Api("GET", "/api/macros/categories", nullptr, a.access_token).json["details"]["code"],
            "user_requires_activation_otp");

  // A malformed body keeps the status and breaks the JSON.
  {
    Fault f;
    f.path = "/api/users/me";
    f.malformed = true;
    f.times = 1;
    s.AddFault(f);
  }
  Answer cut = h.Api("GET", "/api/users/me", nullptr, a.access_token);
  EXPECT_EQ(cut.status, 200);
  EXPECT_FALSE(ParseJson(cut.body));

  // A dropped answer is a transport failure.
  {
    Fault f;
    f.path = "/api/users/me";
    f.drop = true;
    f.times = 1;
    s.AddFault(f);
  }
  base::HttpRequest r = h.Request("GET", "/api/users/me");
  r.headers = {{"Authorization", "Bearer " + a.access_token}};
  EXPECT_FALSE(base::HttpDo(r));

  // A delay longer than the client waits.
  {
    Fault f;
    f.path = "/api/users/me";
    f.delay = std::chrono::milliseconds(3000);
    f.times = 1;
    s.AddFault(f);
  }
  base::HttpRequest impatient = h.Request("GET", "/api/users/me");
  impatient.timeout = std::chrono::milliseconds(300);
  auto timed_out = base::HttpDo(impatient);
  EXPECT_FALSE(timed_out);

  s.ClearFaults();
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, a.access_token).status, 200);

  // Every exchange is recorded with what was sent and answered.
  auto requests = s.Requests();
  ASSERT_FALSE(requests.empty());
  const Exchange& first = requests.front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/api/users/me");
  EXPECT_EQ(first.status, 503);
  // httplib reads no body of a GET; its length shows the "null" that was sent.
  EXPECT_EQ(first.Header("content-length"), "4");
  EXPECT_EQ(first.Header("authorization"), "Bearer " + a.access_token);
  EXPECT_EQ(first.Header("content-type"), "application/json");
}

}  // namespace
}  // namespace standin

namespace standin {
namespace {

// A second stand-in on a port that one already holds is refused, rather than
// sharing the port and receiving half of the first one's connections.
TEST(StandinServerTest, ATakenPortIsRefused) {
  base::testing::TempDir first_dir;
  ServerOptions options;
  options.data_dir = first_dir.path();
  auto first = Server::Start(options);
  ASSERT_TRUE(first) << first.error().What();
  base::testing::TempDir second_dir;
  options.data_dir = second_dir.path();
  options.port = (*first)->Port();
  auto second = Server::Start(options);
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error().What(), HasSubstr(fmt::format("cannot listen on 127.0.0.1:{}", (*first)->Port())));
}

}  // namespace
}  // namespace standin
