// The client's own behaviour against loopback peers: headers, the 401
// handling and token refresh, the debug log, redaction, time-outs and the
// multipart upload.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sdk/request_id.h"
#include "sdk/test_util.h"

namespace sdk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::Answer;
using testing::kNow;
using testing::Script;
using testing::TokenAnswer;

// `belongs_to` is null here, so this answer also shows that a null field does not stop the user
// record from being read.
constexpr const char* kUser = R"({"belongs_to":null,"email":"a@b.c","first_name":"A","last_name":"B","id":1})";

// The alphabet is the 32 characters 0-9 and a-v, so an upper-case letter or a "w" fails. The
// length test matters for an empty header: `find_first_not_of` finds nothing wrong in empty text,
// and only the size of 20 rejects it.
bool IsRequestId(const std::string& id) {
  return id.size() == 20 && id.find_first_not_of("0123456789abcdefghijklmnopqrstuv") == std::string::npos;
}

// Googletest builds a new fixture object for each test, and the exact counts of requests, events
// and log lines below rely on starting from zero.
class ClientTest : public testing::ClientRig {};

// A GET without a body still sends the JSON text null with a JSON content type, so the expected
// length is 4 rather than 0.
TEST_F(ClientTest, SendsTheCommonHeadersAndNullForNoBody) {
  SignIn("tok");
  api_->Route("GET", "/api/users/me", Script({{200, kUser}}));
  auto user = client_->MakeGetCurrentUserReq();
  ASSERT_TRUE(user) << user.error().What();
  EXPECT_EQ(user->Email, "a@b.c");
  auto r = api_->Requests().at(0);
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("Authorization"), "Bearer tok");
  EXPECT_EQ(r.Header("User-Agent"), "Vorsk/1.2.3/windows");
  EXPECT_TRUE(IsRequestId(r.Header("X-Request-Id"))) << r.Header("X-Request-Id");
  EXPECT_EQ(r.Header("Content-Length"), "4");  // "null"
}

// The script holds one answer but two calls are made: tests here rely on the last scripted answer
// being given again for every further request.
TEST_F(ClientTest, EveryExchangeHasAFreshRequestId) {
  api_->Route("GET", "/api/users/me", Script({{200, kUser}}));
  ASSERT_TRUE(client_->MakeGetCurrentUserReq());
  ASSERT_TRUE(client_->MakeGetCurrentUserReq());
  auto requests = api_->Requests();
  EXPECT_NE(requests[0].Header("X-Request-Id"), requests[1].Header("X-Request-Id"));
}

// The token is empty, so nothing follows "Bearer" but a space, which an HTTP parser may strip from
// the end of a header value. That is why only the prefix is compared. The empty 200 answer also
// shows that a call without an answer record does not try to parse the body.
TEST_F(ClientTest, SignedOutRequestsCarryAnEmptyBearer) {
  api_->Route("DELETE", "/api/macros/3", Script({{200, ""}}));
  ASSERT_TRUE(client_->MakeDeleteMacroReq(3));
  EXPECT_THAT(api_->Requests().at(0).Header("Authorization"), StartsWith("Bearer"));
  EXPECT_EQ(api_->Requests().at(0).body, "null");
}

TEST_F(ClientTest, SchemeFollowsDebug) {
  EXPECT_EQ(client_->Scheme(), "http");
  EXPECT_EQ(client_->GetRequestURL({"/api/x", std::nullopt}), fmt::format("http://127.0.0.1:{}/api/x", api_->Port()));
  // The expected text fixes the encoding: keys come out sorted (a before b, though b is given
  // first), values of one key keep their given order (2, then 1), a space becomes "+" and a slash
  // "%2F".
  EXPECT_EQ(client_->GetRequestURL({"/api/x", Query{{"b", {"2", "1"}}, {"a", {"x y/z"}}}}),
            fmt::format("http://127.0.0.1:{}/api/x?a=x+y%2Fz&b=2&b=1", api_->Port()));
  ClientOptions o = Options();
  o.Debug = false;
  EXPECT_EQ(MakeClient(std::move(o))->Scheme(), "https");
  auto init = log_->WithMessage("Initialized API client");
  // More than one such line may exist, since this test creates a second client; the first is
  // enough for the field checks.
  ASSERT_FALSE(init.empty());
  EXPECT_EQ(init[0].Field("service"), "ApiClient");
  EXPECT_EQ(init[0].Field("Version"), "1.2.3");
  EXPECT_EQ(init[0].Field("BaseUrl"), fmt::format("127.0.0.1:{}", api_->Port()));
}

TEST_F(ClientTest, HttpsToTheServerWithItsCaFile) {
  // The API over TLS: the same certificate the identity provider uses.
  idp_->Route("GET", "/api/users/me", Script({{200, kUser}}));
  // With Debug off the scheme is https, so the base address must name the TLS peer's port instead
  // of that of `api_`, which speaks plain HTTP.
  ClientOptions o = Options();
  o.Debug = false;
  auto client = NewClient(fmt::format("127.0.0.1:{}", idp_->Port()), &ui_, std::move(o));
  auto user = client->MakeGetCurrentUserReq();
  ASSERT_TRUE(user) << user.error().What();
  // `o` was moved from above, so it is filled anew before it is used again.
  o = Options();
  o.Debug = false;
  // Without the extra certificate only the system's trust remains and the connection must fail.
  // This shows that the success above came from `CaFile` and not from a skipped certificate check.
  o.CaFile.clear();
  auto untrusting = NewClient(fmt::format("127.0.0.1:{}", idp_->Port()), &ui_, std::move(o));
  EXPECT_FALSE(untrusting->MakeGetCurrentUserReq());
}

TEST_F(ClientTest, PlainHttpCarriesATokenOnlyToLoopback) {
  for (std::string host : {"localhost:1", "127.0.0.1", "127.1.2.3:8080", "[::1]:80", "::1"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (std::string host : {"example.com", "128.0.0.1", "127.0.0", "localhost.example.com", "10.0.0.1:80", "[::2]"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
  // Names under .invalid never resolve, so a request that got past the check would fail with a
  // different error. The exact text below therefore proves that the refusal comes before any
  // connection.
  auto remote = NewClient("api.example.invalid", &ui_, Options());
  remote->SetAccessToken("secret-token");
  auto got = remote->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().What(),
            "refusing to send the access token over plain HTTP to api.example.invalid: only a loopback host may be "
            "reached without TLS");
  // The upload sends a multipart form instead of a JSON call, so the refusal is checked for it
  // separately.
  auto upload = remote->MakeUploadImageToLibraryReq("png", "a.png", "a");
  ASSERT_FALSE(upload);
  EXPECT_THAT(upload.error().What(), StartsWith("refusing to send the access token"));
  EXPECT_FALSE(log_->WithMessage("Error creating request").empty());
}

// ---- 401 handling.

struct UnauthorizedCase {
  // Becomes part of the googletest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  std::string name;
  // When the list is shorter than the number of requests, its last answer repeats: one 401 alone
  // means that the repeated request meets a 401 too.
  std::vector<Answer> api;  // the API's answers in turn
  std::vector<Answer> idp;  // the identity provider's
  // Compared as a prefix, so a row may give just the stable start of a longer message.
  std::string error;        // empty: success
  // Counts the first request and its repeat: 1 when the handling gives up, 2 when the request went
  // out again.
  size_t api_calls;
  size_t refreshes;
  std::vector<std::string> events;
  // Empty means signed out, and the test then expects the other tokens and the expiry time to be
  // emptied as well.
  std::string access_after;
};

// Googletest prints a failing parameter through this operator, which it finds by
// argument-dependent lookup; it has to stay in the namespace of the struct.
std::ostream& operator<<(std::ostream& os, const UnauthorizedCase& c) { return os << c.name; }

// The client picks its way by `details.code`. This code leads to a token refresh.
const std::string kExpired = R"({"details":{"code":"token_expired"},"message":"expired"})";
// This code leads to the activation prompt instead, with no refresh and the tokens left as they
// are.
const std::string kActivation = R"({"details":{"code":"user_requires_activation_otp"},"message":"activate"})";

// SecondUnauthorized keeps the session: the refresh worked, so the new token stays and no logout
// is sent, though the call fails. ActivationCode scripts a working identity provider on purpose,
// so that its count of 0 refreshes shows the provider was not asked. The last three rows have
// bodies without a readable code (empty, HTML, an array) and must be handled like an expired
// token.
std::vector<UnauthorizedCase> UnauthorizedCases() {
  return {
      {"RefreshThenSuccess",
       {{401, kExpired}, {200, kUser}},
       {{200, TokenAnswer("access-2")}},
       "",
       2,
       1,
       {},
       "access-2"},
      {"SecondUnauthorized",
       {{401, kExpired}},
       {{200, TokenAnswer("access-2")}},
       "authentication failed after token refresh",
       2,
       1,
       {},
       "access-2"},
      {"RefreshRefused",
       {{401, kExpired}},
       {{400, R"({"error":"invalid_grant"})"}},
       "failed to refresh tokens",
       1,
       1,
       {"auth:logout"},
       ""},
      {"RefreshAnswerNotJson",
       {{401, kExpired}},
       {{502, "<html></html>", "text/html"}},
       "json: syntax error",
       1,
       1,
       {"auth:logout"},
       ""},
      {"ActivationCode",
       {{401, kActivation}},
       {{200, TokenAnswer("access-2")}},
       "user requires activation OTP",
       1,
       0,
       {"auth:prompt-activation-otp"},
       "access-1"},
      {"EmptyBody", {{401, ""}, {200, kUser}}, {{200, TokenAnswer("access-2")}}, "", 2, 1, {}, "access-2"},
      {"ProxyPage",
       {{401, "<html>login</html>", "text/html"}, {200, kUser}},
       {{200, TokenAnswer("access-2")}},
       "",
       2,
       1,
       {},
       "access-2"},
      {"NotAnObject", {{401, "[1,2]"}, {200, kUser}}, {{200, TokenAnswer("access-2")}}, "", 2, 1, {}, "access-2"},
  };
}

// A fixture of its own is needed because `TEST_P` takes its rows from `WithParamInterface`, which
// the plain rig lacks.
class UnauthorizedTest : public testing::ClientRig, public ::testing::WithParamInterface<UnauthorizedCase> {};

TEST_P(UnauthorizedTest, FollowsTheAlgorithm) {
  const UnauthorizedCase& c = GetParam();
  SignIn("access-1", "refresh-1");
  api_->Route("GET", "/api/users/me", Script(c.api));
  idp_->Route("POST", "/oauth2/token", Script(c.idp));
  auto got = client_->MakeGetCurrentUserReq();
  if (c.error.empty()) {
    ASSERT_TRUE(got) << got.error().What();
    EXPECT_EQ(got->ID, 1u);
  } else {
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().What(), StartsWith(c.error));
  }
  // The counts catch what the result alone would hide, such as a second refresh or a third request
  // that happens to end in the same error.
  EXPECT_EQ(api_->RequestCount(), c.api_calls);
  EXPECT_EQ(idp_->RequestCount(), c.refreshes);
  EXPECT_EQ(ui_.EventNames(), c.events);
  EXPECT_EQ(client_->AccessToken(), c.access_after);
  if (c.access_after.empty()) {
    EXPECT_EQ(client_->RefreshToken(), "");
    EXPECT_EQ(client_->IdToken(), "");
    EXPECT_EQ(client_->ExpiresAt(), TimePoint{});
  } else {
    // A refresh replaces the access token but keeps the refresh token, so the old one is expected
    // both after a success and when no refresh took place.
    EXPECT_EQ(client_->RefreshToken(), "refresh-1");
  }
  auto requests = api_->Requests();
  // Holds for the rows with a repeat. The second exchange must take the new token and an
  // identifier of its own rather than resend the first request's headers.
  if (requests.size() == 2) {
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer access-1");
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer access-2");
    EXPECT_NE(requests[0].Header("X-Request-Id"), requests[1].Header("X-Request-Id"));
  }
}

// The row's name ends the test name, as in
// Table/UnauthorizedTest.FollowsTheAlgorithm/RefreshThenSuccess, so that one row can be run with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, UnauthorizedTest, ::testing::ValuesIn(UnauthorizedCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClientTest, RefreshSendsTheGrantAndStoresTheNewTokens) {
  // The slash and plus are there to test the form encoding: they must go out as %2F and %2B, since
  // a bare "+" would be decoded as a space and the provider would see another token.
  SignIn("access-1", "refresh/1+x");
  idp_->Route("POST", "/oauth2/token", Script({{200, TokenAnswer("access-2", "id-2", 600)}}));
  ASSERT_TRUE(client_->RefreshOwnToken());
  auto r = idp_->Requests().at(0);
  EXPECT_EQ(r.path, "/oauth2/token");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.body, "client_id=client-id&grant_type=refresh_token&refresh_token=refresh%2F1%2Bx");
  // The grant must carry neither the access token nor the client's own user agent, because it does
  // not go through the common header code of the API requests.
  EXPECT_FALSE(r.HasHeader("Authorization"));
  EXPECT_THAT(r.Header("User-Agent"), ::testing::Not(HasSubstr("Vorsk")));
  EXPECT_EQ(client_->AccessToken(), "access-2");
  EXPECT_EQ(client_->IdToken(), "id-2");
  EXPECT_EQ(client_->RefreshToken(), "refresh/1+x");
  // Exact equality is possible because the expiry is computed from the injected clock, which
  // stands at `kNow`.
  EXPECT_EQ(client_->ExpiresAt(), kNow + std::chrono::seconds(600));

  // The largest 64-bit number of seconds cannot be added to the clock's time without signed
  // overflow. The result must be capped far in the future; the check asks for just over 100 years,
  // leaving the exact cap open.
  idp_->Route("POST", "/oauth2/token",
              Script({{200, TokenAnswer("access-3", "id-3", std::numeric_limits<int64_t>::max())}}));
  ASSERT_TRUE(client_->RefreshOwnToken());
  EXPECT_GT(client_->ExpiresAt(), kNow + std::chrono::hours(24 * 365 * 100));
  // A negative lifetime is not raised to zero: -5 gives a time five seconds before `kNow`, which
  // is already expired.
  EXPECT_EQ(ExpiryAfter(kNow, -5), kNow - std::chrono::seconds(5));
}

// No `SignIn` here, so the tokens are empty from the start. The failed refresh still emits one
// logout event, so the UI has to accept that event while it is already signed out.
TEST_F(ClientTest, SignedOutRequestMeetingA401SignsOutAgain) {
  api_->Route("GET", "/api/users/me", Script({{401, kExpired}}));
  idp_->Route("POST", "/oauth2/token", Script({{400, R"({"error":"invalid_request"})"}}));
  auto got = client_->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().What(), "failed to refresh tokens");
  EXPECT_THAT(ui_.EventNames(), ElementsAre("auth:logout"));
}

TEST_F(ClientTest, LogoutEmptiesTheTokensAndTellsTheUi) {
  SignIn();
  client_->SetIdToken("id");
  client_->SetExpiresAt(kNow);
  client_->Logout();
  EXPECT_EQ(client_->AccessToken(), "");
  EXPECT_EQ(client_->RefreshToken(), "");
  EXPECT_EQ(client_->IdToken(), "");
  EXPECT_EQ(client_->ExpiresAt(), TimePoint{});
  EXPECT_THAT(ui_.EventNames(), ElementsAre("auth:logout"));
  // One line for each token that was set; `Logout` empties the same fields without adding a
  // second.
  EXPECT_EQ(log_->WithMessage("Setting access token").size(), 1u);
  EXPECT_EQ(log_->WithMessage("Setting refresh token").size(), 1u);
}

// ---- Debug log.

TEST_F(ClientTest, DebugLogsTheRequestIdThatWasSent) {
  SignIn();
  api_->Route("POST", "/api/macros/chat", Script({{200, R"({"message":"hi"})"}}));
  ASSERT_TRUE(client_->MakeChatRequest({{"hello"}, 7}));
  auto requests = log_->WithMessage("Request details");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].level, internal::utils::Level::kDebug);
  // The logged identifier must be the one on the wire, otherwise a log line could not be matched
  // with the server's record of the request.
  EXPECT_EQ(requests[0].Field("request_id"), api_->Requests().at(0).Header("X-Request-Id"));
  EXPECT_EQ(requests[0].Field("method"), "POST");
  EXPECT_EQ(requests[0].Field("url"), client_->GetRequestURL({"/api/macros/chat", std::nullopt}));
  // Compared as text, so the key order counts too: messages comes before macro_id, which a JSON
  // type that sorts its keys would swap.
  EXPECT_EQ(requests[0].Field("request_body"), R"({"messages":["hello"],"macro_id":7})");
  auto responses = log_->WithMessage("Response details");
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].Field("status_code"), "200");
  EXPECT_EQ(responses[0].Field("response_body"), R"({"message":"hi"})");
}

TEST_F(ClientTest, DebugLeavesOutBodiesWithPasswordsOrCodes) {
  api_->Route("POST", "/api/users/signup", Script({{200, kUser}}));
  api_->Route("POST", "/api/users/activate", Script({{200, kUser}}));
  api_->Route("POST", "/api/users/reset-password", Script({{200, R"({"message":"ok"})"}}));
  ASSERT_TRUE(client_->MakeSignupReq({"a@b.c", "pw", "A", "B"}));
  ASSERT_TRUE(client_->MakeActivateUserReq({"a@b.c", "123456"}));
  ASSERT_TRUE(client_->MakeResetPasswordReq({"a@b.c", "123456", "pw2"}));
  auto requests = log_->WithMessage("Request details");
  // All three lines must still be logged; leaving out the secret body may not drop the request's
  // other details.
  ASSERT_EQ(requests.size(), 3u);
  // The field has to be absent altogether, which is stricter than a masked value.
  for (const auto& r : requests) EXPECT_FALSE(r.HasField("request_body")) << r.Line();
}

TEST_F(ClientTest, NoDetailsAtInfoLevelOrWithoutDebug) {
  api_->Route("GET", "/api/users/me", Script({{200, kUser}}));
  // Two conditions guard the details, and each client here fails one of them: this one has Debug
  // set but logs at info level, the next logs at debug level with Debug off.
  auto info = MakeClient(Options(internal::utils::Level::kInfo));
  ASSERT_TRUE(info->MakeGetCurrentUserReq());
  ClientOptions o = Options();
  o.Debug = false;
  o.CaFile.clear();
  // Debug off means HTTPS, which this plain server cannot answer; only the
  // log matters here.
  auto quiet = MakeClient(std::move(o));
  (void)quiet->MakeGetCurrentUserReq();
  // Checked once at the end, since the lines of both clients would land in the same log.
  EXPECT_THAT(log_->WithMessage("Request details"), IsEmpty());
  EXPECT_THAT(log_->WithMessage("Response details"), IsEmpty());
}

// ---- Time-outs.

TEST_F(ClientTest, AStalledServerHitsTheTimeOut) {
  // The peer waits 10 s against a limit of 150 ms, so the stall time-out ends the call long before
  // an answer could arrive.
  api_->SlowHeaders("/api/users/me", std::chrono::milliseconds(10'000), kUser);
  ClientOptions o = Options();
  o.StallTimeout = std::chrono::milliseconds(150);
  auto client = MakeClient(std::move(o));
  auto got = client->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), HasSubstr("transfer stalled: no data moved for 150ms"));
  EXPECT_FALSE(log_->WithMessage("Error making request").empty());
}

TEST_F(ClientTest, AStallInTheBodyIsAFailureToReadIt) {
  // Here the headers arrive and the stall comes afterwards. The failure is then reported as one of
  // reading the body, with the transfer's own error kept behind the prefix.
  api_->SlowBody("/api/users/me", std::chrono::milliseconds(10'000), kUser);
  ClientOptions o = Options();
  o.StallTimeout = std::chrono::milliseconds(150);
  auto got = MakeClient(std::move(o))->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), StartsWith("failed to read response body: "));
  EXPECT_THAT(got.error().What(), HasSubstr("transfer stalled"));
}

TEST_F(ClientTest, AStalledIdentityProviderSignsOut) {
  api_->Route("GET", "/api/users/me", Script({{401, kExpired}}));
  // A provider that does not answer in time counts as a failed refresh, just like a refusal: the
  // tokens are dropped and the UI is told. The stall limit of the client's options applies to this
  // exchange too.
  idp_->SlowHeaders("/oauth2/token", std::chrono::milliseconds(10'000), TokenAnswer("never"));
  ClientOptions o = Options();
  o.StallTimeout = std::chrono::milliseconds(150);
  auto client = MakeClient(std::move(o));
  // `SignIn` works on the rig's `client_`, so this separate client gets its tokens through the
  // setters.
  client->SetAccessToken("a");
  client->SetRefreshToken("r");
  auto got = client->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), HasSubstr("transfer stalled"));
  EXPECT_THAT(ui_.EventNames(), ElementsAre("auth:logout"));
}

TEST_F(ClientTest, OutsideRequestsGetTheSameLimits) {
  ClientOptions o = Options();
  // Two different, unusual values, so that swapped fields or leftover defaults would show.
  o.ConnectTimeout = std::chrono::milliseconds(1234);
  o.StallTimeout = std::chrono::milliseconds(5678);
  auto client = MakeClient(std::move(o));
  base::HttpRequest r;
  client->PrepareOutsideRequest(r);
  EXPECT_EQ(r.connect_timeout, std::chrono::milliseconds(1234));
  EXPECT_EQ(r.stall_timeout, std::chrono::milliseconds(5678));
  EXPECT_EQ(r.ca_file, cert_.cert_file);
  // Zero stands for no overall limit: a slow answer may go on for as long as data keeps moving.
  EXPECT_EQ(r.timeout, std::chrono::milliseconds(0));
  ClientOptions defaults;
  EXPECT_EQ(defaults.ConnectTimeout, std::chrono::seconds(10));
}

// ---- Upload.

TEST_F(ClientTest, UploadSendsTheFormAndReturnsTheImage) {
  SignIn("tok");
  // Status 201 must count as success just like 200. The address has a query so that the log check
  // at the end can see it removed.
  api_->Route("POST", "/api/users/images", Script({{201, R"({"url":"https://cdn/x.png?sig=abc","name":"n","id":4})"}}));
  // The explicit length of 13 keeps the zero byte and the four letters after it; built from the
  // literal alone, the string would end after 8 bytes. The file must arrive whole although it is
  // binary.
  std::string png("\x89PNG\r\n\x1a\n\0data", 13);
  auto image = client_->MakeUploadImageToLibraryReq(png, "shot 1.png", "button");
  ASSERT_TRUE(image) << image.error().What();
  EXPECT_EQ(image->ID, 4u);
  auto r = api_->Requests().at(0);
  EXPECT_THAT(r.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
  EXPECT_EQ(r.Header("Authorization"), "Bearer tok");
  EXPECT_EQ(r.Header("User-Agent"), "Vorsk/1.2.3/windows");
  // Unlike the JSON requests, the upload carries no request identifier.
  EXPECT_FALSE(r.HasHeader("X-Request-Id"));
  const fakes::RecordedPart* file = r.Part("image");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->file_name, "shot 1.png");
  // The type is fixed and does not follow the .png ending.
  EXPECT_EQ(file->content_type, "application/octet-stream");
  EXPECT_EQ(file->content, png);
  const fakes::RecordedPart* name = r.Part("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->content, "button");
  // This line goes to the process's default logger, not to the client's own sub-logger, hence the
  // other log.
  auto line = default_log_->WithMessage("Upload image to library response");
  ASSERT_EQ(line.size(), 1u);
  // The query is cut from the logged address, because in a signed address it holds the signature
  // that grants access to the image.
  EXPECT_EQ(line[0].Field("response"), R"({"url":"https://cdn/x.png","name":"n","id":4})");
}

TEST_F(ClientTest, UploadJudgesTheStatus) {
  SignIn();
  api_->Route("POST", "/api/users/images", Script({{500, R"({"message":"disk full"})"}}));
  auto got = client_->MakeUploadImageToLibraryReq("x", "a.png", "a");
  ASSERT_FALSE(got);
  // On a failure status the error text is the raw answer body, not just its message field.
  EXPECT_EQ(got.error().What(), R"({"message":"disk full"})");

  // A success status is not enough: a body that cannot be parsed still fails the call.
  api_->Route("POST", "/api/users/images", Script({{200, "not json", "text/plain"}}));
  got = client_->MakeUploadImageToLibraryReq("x", "a.png", "a");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), StartsWith("json: syntax error"));
  EXPECT_FALSE(log_->WithMessage("Error parsing response body").empty());

  // The file name stands in quotes in the part's header, so a quote inside it would end the name
  // early. The call fails while the form is being built; had it been sent, the script above would
  // have led to the JSON error instead.
  got = client_->MakeUploadImageToLibraryReq("x", "a\".png", "a");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), StartsWith("invalid file name"));
  EXPECT_FALSE(log_->WithMessage("Error creating form file").empty());
}

TEST_F(ClientTest, UploadRefreshesOnUnauthorized) {
  SignIn();
  api_->Route("POST", "/api/users/images", Script({{401, kExpired}, {200, R"({"url":"u","name":"n","id":4})"}}));
  idp_->Route("POST", "/oauth2/token", Script({{200, TokenAnswer("access-2")}}));
  auto got = client_->MakeUploadImageToLibraryReq("x", "a.png", "a");
  ASSERT_TRUE(got) << got.error().What();
  auto requests = api_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer access-2");
  // The repeat must carry the file again, so the form's content has to outlive the first attempt.
  EXPECT_EQ(requests[1].Part("image")->content, "x");

  // Setting the route again replaces the earlier script. The upload follows the same choice by
  // code as the JSON requests.
  api_->Route("POST", "/api/users/images", Script({{401, kActivation}}));
  got = client_->MakeUploadImageToLibraryReq("x", "a.png", "a");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().What(), "user requires activation OTP");
}

// ---- Redaction.

TEST_F(ClientTest, NoSecretReachesAnyLogLine) {
  // Each value here is used by a step below. A new secret has to be added both to this list and to
  // a request or answer, or it is not really checked.
  const std::vector<std::string> secrets = {"pass-w0rd",  "otp-424242", "refresh-secret", "access-old",
                                            "access-new", "id-secret",  "sig-secret"};
  client_->SetAccessToken("access-old");
  client_->SetRefreshToken("refresh-secret");
  // Answers that echo what they were sent, as careless servers do.
  api_->Route("POST", "/api/users/signup", Script({{200, R"({"email":"a@b.c","password":"pass-w0rd","id":1})"}}));
  api_->Route("POST", "/api/users/activate", Script({{400, R"({"code":"otp-424242","message":"bad code"})"}}));
  // The secrets sit one level down, under details, so masking only the top-level keys would not be
  // enough.
  api_->Route("POST", "/api/users/reset-password",
              Script({{400, R"({"message":"weak","details":{"password":"pass-w0rd","code":"otp-424242"}})"}}));
  // The 401 forces a refresh, which brings the new access token and the identity token into the
  // client in the middle of the test.
  api_->Route("GET", "/api/users/me", Script({{401, kExpired}, {200, kUser}}));
  // Here the signed address lies in an object inside an array, a shape that the redaction must
  // reach as well.
  api_->Route("GET", "/api/users/images",
              Script({{200, R"({"rows":[{"url":"https://s3/x.png?X-Amz-Signature=sig-secret","name":"x","id":1}]})"}}));
  api_->Route("POST", "/api/users/images",
              Script({{200, R"({"url":"https://s3/x.png?X-Amz-Signature=sig-secret","name":"x","id":1})"}}));
  idp_->Route("POST", "/oauth2/token", Script({{200, TokenAnswer("access-new", "id-secret")}}));

  // The expected results, failures included, show that every path ran to its intended end and had
  // its chance to log.
  EXPECT_TRUE(client_->MakeSignupReq({"a@b.c", "pass-w0rd", "A", "B"}));
  EXPECT_FALSE(client_->MakeActivateUserReq({"a@b.c", "otp-424242"}));
  EXPECT_FALSE(client_->MakeResetPasswordReq({"a@b.c", "otp-424242", "pass-w0rd"}));
  EXPECT_TRUE(client_->MakeGetCurrentUserReq());
  EXPECT_TRUE(client_->MakeGetUserImagesRequest({"", 1, 10}));
  EXPECT_TRUE(client_->MakeUploadImageToLibraryReq("x", "a.png", "a"));
  client_->SetAccessToken("access-new");
  client_->SetRefreshToken("refresh-secret");
  // A refusal that echoes the refresh token, so that the logging of a failed refresh is covered
  // too.
  idp_->Route("POST", "/oauth2/token",
              Script({{400, R"({"error":"invalid_grant","refresh_token":"refresh-secret"})"}}));
  EXPECT_FALSE(client_->RefreshOwnToken());

  size_t lines = 0;
  // Both logs are searched, since the upload's last line goes to the default one.
  for (const auto* writer : {log_.get(), default_log_.get()}) {
    for (const auto& record : writer->Records()) {
      ++lines;
      for (const std::string& secret : secrets) {
        EXPECT_THAT(record.Line(), ::testing::Not(HasSubstr(secret))) << record.Line();
      }
    }
  }
  // Without this the loop would also pass on empty logs. The next check makes sure that answer
  // bodies were really being logged while the secrets went through.
  EXPECT_GT(lines, 10u);
  EXPECT_FALSE(log_->WithMessage("Response details").empty());
}

}  // namespace
}  // namespace sdk
