// Every request builder against a loopback server: the method, path, query
// and body it sends, the statuses it accepts, and how it refuses the rest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/test_util.h"

// The table's rows leave the refusal members out where the defaults hold.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sdk {
namespace {

using ::testing::HasSubstr;
using testing::Answer;
using testing::Script;

template <typename T>
base::Status AsStatus(const base::Result<T>& r) {
  if (r) return base::Ok();
  return base::Fail(r.error());
}
inline base::Status AsStatus(const base::Status& s) { return s; }

struct BuilderCase {
  std::string name;
  std::function<base::Status(Client&)> call;
  std::string method;
  std::string path;
  std::string query;  // raw, as it arrives
  std::string body;   // exact text sent
  std::string answer;  // what the server answers on success
  std::vector<int> success;
  int refusal = 400;
  std::string refusal_text;  // empty: the raw answer body
};

std::ostream& operator<<(std::ostream& os, const BuilderCase& c) { return os << c.name; }

const char* kNull = "null";

dto::GetEmulatorGroupsDto GroupFilter() { return {"", "", "name", 2, 25}; }
dto::GetMacrosDto MacroFilter() { return {"", "", "updated_at", 1, 10}; }

std::vector<BuilderCase> Cases() {
  using dto::Json;
  const std::string device =
      R"({"macro_id":null,"group_id":4,"macro":null,"config":{},"name":"d","port":5555,"id":9,"run_count":0})";
  const std::string group = R"({"name":"g","description":"","created_at":"","updated_at":"","no_of_devices":0,"id":4})";
  const std::string macro =
      R"({"blocks":{"nodes":[],"edges":[]},"name":"m","description":"","target_device":"mobile","id":7,"category_id":null,"is_owned":true})";
  const std::string sub = R"({"id":3,"name":"s","description":"","blocks":null,"macro_type":"subroutine"})";
  const std::string page = R"({"rows":[],"page":1,"page_size":10,"total_pages":0,"total_rows":0})";
  const std::string item = R"({"id":5,"name":"l","tags":{"tags":[]}})";
  const std::string version = R"({"id":8,"listing_id":5,"version_number":2,"release_date":"2025-01-02T03:04:05Z"})";
  const std::string op = R"({"status":true,"message":"ok"})";
  const std::string image = R"({"url":"https://img/x.png","name":"x","id":12})";
  const std::string user = R"({"belongs_to":null,"email":"a@b.c","first_name":"A","last_name":"B","id":1})";
  dto::CreateEmulatorDeviceRequest create_device;
  create_device.GroupID = 4;
  create_device.Name = "d";
  create_device.Port = 5555;
  dto::UpdateEmulatorDeviceRequest update_device;
  update_device.RunCount = 3;
  dto::CreateMacroRequest create_macro{"m", "d", "mobile", std::nullopt, 2};
  dto::CreateSubroutineRequest create_sub{7, "s", "d", std::nullopt};
  dto::GetMarketplaceItemsDto market_filter{"", "", "", "", 1, 20};
  dto::UpdatePublishedMacroDTO update_listing{5, 7, "l", "d", std::nullopt, {"a"}, true, "c"};

  return {
      {"CreateEmulatorDevice",
       [=](Client& c) { return AsStatus(c.MakeCreateEmulatorDeviceReq(create_device)); },
       "POST",
       "/api/emulator/devices/",
       "",
       R"({"group_id":4,"name":"d","port":5555})",
       device,
       {200, 201}},
      {"DeleteEmulatorDevice",
       [](Client& c) { return c.MakeDeleteEmulatorDeviceReq("9"); },
       "DELETE",
       "/api/emulator/devices/9",
       "",
       kNull,
       device,
       {200}},
      {"UpdateEmulatorDevice",
       [=](Client& c) { return AsStatus(c.MakeUpdateEmulatorDeviceReq("9", update_device)); },
       "PUT",
       "/api/emulator/devices/9",
       "",
       R"({"run_count":3})",
       device,
       {200}},
      {"CreateEmulatorGroup",
       [](Client& c) { return AsStatus(c.MakeCreateEmulatorGroupReq({"g", "desc"})); },
       "POST",
       "/api/emulator/groups/",
       "",
       R"({"name":"g","description":"desc"})",
       group,
       {200, 201}},
      {"ListEmulatorGroups",
       [](Client& c) { return AsStatus(c.MakeListEmulatorGroupsReq(GroupFilter())); },
       "GET",
       "/api/emulator/groups/",
       "description=&name=&page=2&page_size=25&sort=name",
       kNull,
       page,
       {200}},
      {"GetEmulatorGroup",
       [](Client& c) { return AsStatus(c.MakeGetEmulatorGroupReq("4")); },
       "GET",
       "/api/emulator/groups/4",
       "",
       kNull,
       group,
       {200}},
      {"DeleteEmulatorGroup",
       [](Client& c) { return c.MakeDeleteEmulatorGroupReq("4"); },
       "DELETE",
       "/api/emulator/groups/4",
       "",
       kNull,
       group,
       {200}},
      {"UpdateEmulatorGroup",
       [](Client& c) { return AsStatus(c.MakeUpdateEmulatorGroupReq("4", {"g2", ""})); },
       "PUT",
       "/api/emulator/groups/4",
       "",
       R"({"name":"g2"})",
       group,
       {200}},
      {"CreateMacro",
       [=](Client& c) { return AsStatus(c.MakeCreateMacroReq(create_macro)); },
       "POST",
       "/api/macros/",
       "",
       R"({"name":"m","description":"d","target_device":"mobile","ai_instructions":null,"category_id":2})",
       macro,
       {200, 201}},
      {"Chat",
       [](Client& c) { return AsStatus(c.MakeChatRequest({{"hi", "there"}, 7})); },
       "POST",
       "/api/macros/chat",
       "",
       R"({"messages":["hi","there"],"macro_id":7})",
       R"({"message":"hello"})",
       {200}},
      {"GetMacro",
       [](Client& c) { return AsStatus(c.MakeGetMacroReq(7)); },
       "GET",
       "/api/macros/7",
       "",
       kNull,
       macro,
       {200}},
      {"UpdateMacro",
       [](Client& c) {
         return AsStatus(c.MakeUpdateMacroReq(7, "m", "d", Json{{"nodes", Json::array()}, {"edges", Json::array()}}));
       },
       "PUT",
       "/api/macros/7",
       "",
       R"({"blocks":{"nodes":[],"edges":[]},"name":"m","description":"d"})",
       macro,
       {200}},
      {"DeleteMacro",
       [](Client& c) { return c.MakeDeleteMacroReq(7); },
       "DELETE",
       "/api/macros/7",
       "",
       kNull,
       "",
       {200}},
      {"ListMacros",
       [](Client& c) { return AsStatus(c.MakeListMacrosReq(MacroFilter())); },
       "GET",
       "/api/macros/",
       "description=&name=&page=1&page_size=10&sort=updated_at",
       kNull,
       page,
       {200}},
      {"GetMacroExecution",
       [](Client& c) { return AsStatus(c.MakeGetMacroExecutionReq(7)); },
       "GET",
       "/api/macros/7/execute",
       "",
       kNull,
       R"({"name":"m","commands":[{"name":"wait"}],"id":7})",
       {200}},
      {"ListMacroCategories",
       [](Client& c) { return AsStatus(c.MakeListMacroCategoriesReq()); },
       "GET",
       "/api/macros/categories",
       "",
       kNull,
       R"({"categories":[{"id":1,"name":"Games"}]})",
       {200}},
      {"CreateSubroutine",
       [=](Client& c) { return AsStatus(c.MakeCreateSubroutineReq(create_sub)); },
       "POST",
       "/api/macros/7/subroutines",
       "",
       R"({"name":"s","description":"d","ai_instructions":null})",
       sub,
       {200, 201}},
      {"RenameSubroutine",
       [](Client& c) { return AsStatus(c.MakeRenameSubroutineReq(3, "s2")); },
       "PATCH",
       "/api/macros/subroutines/3/rename",
       "",
       R"({"name":"s2"})",
       sub,
       {200}},
      {"DeleteSubroutine",
       [](Client& c) { return c.MakeDeleteSubroutineReq(3); },
       "DELETE",
       "/api/macros/subroutines/3",
       "",
       kNull,
       "",
       {200, 204}},
      {"ListMarketplaceItems",
       [=](Client& c) { return AsStatus(c.MakeListMarketplaceItemsReq(market_filter)); },
       "GET",
       "/api/marketplace/",
       "page=1&page_size=20",
       kNull,
       page,
       {200}},
      {"GetMarketplaceItem",
       [](Client& c) { return AsStatus(c.MakeGetMarketplaceItemReq(5)); },
       "GET",
       "/api/marketplace/5",
       "",
       kNull,
       item,
       {200}},
      {"PublishMacro",
       [](Client& c) { return AsStatus(c.MakePublishMacroReq({7, "l", "d", "first", {"x", "y"}})); },
       "POST",
       "/api/marketplace/publish",
       "",
       R"({"macro_id":7,"name":"l","description":"d","change_log":"first","tags":["x","y"]})",
       item,
       {200, 201}},
      {"UpdatePublishedMacro",
       [=](Client& c) { return AsStatus(c.MakeUpdatePublishedMacroReq(update_listing)); },
       "PUT",
       "/api/marketplace/5",
       "",
       R"({"listing_id":5,"macro_id":7,"name":"l","description":"d","category_id":null,"tags":["a"],"published":true,"change_log":"c"})",
       item,
       {200}},
      {"DownloadMacro",
       [](Client& c) { return AsStatus(c.MakeDownloadMacroReq({5})); },
       "POST",
       "/api/marketplace/download/",
       "",
       R"({"listing_id":5})",
       op,
       {200}},
      {"UpdateMacroVersion",
       [](Client& c) { return AsStatus(c.MakeUpdateMacroVersionReq({7})); },
       "POST",
       "/api/marketplace/update/7",
       "",
       R"({"macro_id":7})",
       op,
       {200}},
      {"UnpublishMacro",
       [](Client& c) { return c.MakeUnpublishMacroReq(5); },
       "DELETE",
       "/api/marketplace/5",
       "",
       kNull,
       "",
       {200}},
      {"ListVersions",
       [](Client& c) { return AsStatus(c.MakeListVersionsReq(5, {10, 2, ""})); },
       "GET",
       "/api/marketplace/5/versions",
       "page=2&page_size=10",
       kNull,
       page,
       {200}},
      {"GetVersion",
       [](Client& c) { return AsStatus(c.MakeGetVersionReq(8)); },
       "GET",
       "/api/marketplace/versions/8",
       "",
       kNull,
       version,
       {200}},
      {"DeprecateVersion",
       [](Client& c) { return AsStatus(c.MakeDeprecateVersionReq({8, "old"})); },
       "POST",
       "/api/marketplace/versions/8/deprecate",
       "",
       R"({"version_id":8,"reason":"old"})",
       version,
       {200}},
      {"GetUserImages",
       [](Client& c) { return AsStatus(c.MakeGetUserImagesRequest({"cat dog", 1, 50})); },
       "GET",
       "/api/users/images",
       "name=cat+dog&page=1&page_size=50",
       kNull,
       page,
       {200}},
      {"GetUserImageById",
       [](Client& c) { return AsStatus(c.MakeGetUserImageByIdRequest(12)); },
       "GET",
       "/api/users/images/12",
       "",
       kNull,
       image,
       {200}},
      {"DeleteUserImageById",
       [](Client& c) { return c.MakeDeleteUserImageByIdRequest(12); },
       "DELETE",
       "/api/users/images/12",
       "",
       kNull,
       "",
       {204},
       200},
      {"GetCurrentUser",
       [](Client& c) { return AsStatus(c.MakeGetCurrentUserReq()); },
       "GET",
       "/api/users/me",
       "",
       kNull,
       user,
       {200}},
      {"ActivateUser",
       [](Client& c) { return c.MakeActivateUserReq({"a@b.c", "123456"}); },
       "POST",
       "/api/users/activate",
       "",
       R"({"email":"a@b.c","code":"123456"})",
       user,
       {200},
       400,
       "failed to activate user"},
      {"Signup",
       [](Client& c) { return c.MakeSignupReq({"a@b.c", "pw", "A", "B"}); },
       "POST",
       "/api/users/signup",
       "",
       R"({"email":"a@b.c","password":"pw","first_name":"A","last_name":"B"})",
       user,
       {200},
       409,
       "failed to signup"},
      {"ResendActivationOtp",
       [](Client& c) { return c.MakeResendActivationOtpReq("a@b.c"); },
       "POST",
       "/api/users/resend-activation-otp",
       "",
       R"({"email":"a@b.c"})",
       R"({"timesSent":2})",
       {200},
       429,
       "failed to resend activation otp"},
      {"RequestPasswordReset",
       [](Client& c) { return c.MakeRequestPasswordResetReq("a@b.c"); },
       "POST",
       "/api/users/request-password-reset",
       "",
       R"({"email":"a@b.c"})",
       R"({"message":"sent"})",
       {200},
       404,
       "failed to request password reset"},
      {"ResetPassword",
       [](Client& c) { return c.MakeResetPasswordReq({"a@b.c", "123456", "pw2"}); },
       "POST",
       "/api/users/reset-password",
       "",
       R"({"email":"a@b.c","code":"123456","password":"pw2"})",
       R"({"message":"done"})",
       {200},
       400,
       "nope"},
      {"GetCurrentAppVersion",
       [](Client& c) { return AsStatus(c.MakeGetCurrentAppVersionRequest()); },
       "GET",
       "/api/versions/latest",
       "",
       R"({"UserAgent":"windows"})",
       R"({"app_version":null,"updater_version":null})",
       {200}},
  };
}

class BuilderTest : public testing::ClientRig, public ::testing::WithParamInterface<BuilderCase> {};

// httplib reads no body of a GET request: its length shows what was sent.
void ExpectBody(const fakes::RecordedRequest& r, const BuilderCase& c) {
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  if (c.method == "GET") {
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.body.size()));
    return;
  }
  EXPECT_EQ(r.body, c.body);
}

TEST_P(BuilderTest, SendsItsRequestAndAcceptsItsSuccessCodes) {
  const BuilderCase& c = GetParam();
  SignIn();
  for (int status : c.success) {
    api_->Route(c.method, c.path, Script({{status, c.answer}}));
    auto result = c.call(*client_);
    EXPECT_TRUE(result) << status << ": " << result.error().What();
  }
  auto requests = api_->Requests();
  ASSERT_EQ(requests.size(), c.success.size());
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.Header("Authorization"), "Bearer access-1");
    ExpectBody(r, c);
  }
}

TEST_P(BuilderTest, RefusesOtherStatusesWithTheBodyOrItsOwnText) {
  const BuilderCase& c = GetParam();
  const std::string body = R"({"message":"nope","details":{"field":"name"}})";
  api_->Route(c.method, c.path, Script({{c.refusal, body}}));
  auto result = c.call(*client_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().What(), c.refusal_text.empty() ? body : c.refusal_text);
}

INSTANTIATE_TEST_SUITE_P(AllBuilders, BuilderTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

class BuilderEdgeTest : public testing::ClientRig {};

TEST_F(BuilderEdgeTest, PathIdentifiersMustBeDecimal) {
  for (std::string id : {"", "1/../users/me", "4?x=1", "-1", " 4", "4%2F"}) {
    auto got = client_->MakeGetEmulatorGroupReq(id);
    ASSERT_FALSE(got) << id;
    EXPECT_THAT(got.error().What(), HasSubstr("not a decimal number")) << id;
    EXPECT_FALSE(client_->MakeDeleteEmulatorDeviceReq(id));
    EXPECT_FALSE(client_->MakeUpdateEmulatorDeviceReq(id, {}));
    EXPECT_FALSE(client_->MakeUpdateEmulatorGroupReq(id, {}));
    EXPECT_FALSE(client_->MakeDeleteEmulatorGroupReq(id));
  }
  EXPECT_EQ(api_->RequestCount(), 0u);
}

TEST_F(BuilderEdgeTest, MarketplaceListSendsTheTextsOnlyWhenSet) {
  api_->Route("GET", "/api/marketplace/", Script({{200, "{}"}}));
  ASSERT_TRUE(client_->MakeListMarketplaceItemsReq({"a b", "3", "me", "newest", 2, 5}));
  auto requests = api_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "category_id_str=3&name=a+b&page=2&page_size=5&published_by=me&sort=newest");
}

TEST_F(BuilderEdgeTest, VersionListSendsSortWhenSet) {
  api_->Route("GET", "/api/marketplace/5/versions", Script({{200, "{}"}}));
  ASSERT_TRUE(client_->MakeListVersionsReq(5, {10, 1, "desc"}));
  EXPECT_EQ(api_->Requests().at(0).query, "page=1&page_size=10&sort=desc");
}

TEST_F(BuilderEdgeTest, RefusalThatIsNotJsonFailsToParse) {
  api_->Route("GET", "/api/macros/7", Script({{502, "<html>bad gateway</html>", "text/html"}}));
  auto got = client_->MakeGetMacroReq(7);
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), ::testing::StartsWith("failed to parse response body: json: syntax error"));
}

TEST_F(BuilderEdgeTest, EmptyBodyWithAnAnswerRecordFailsToParse) {
  api_->Route("DELETE", "/api/emulator/groups/4", Script({{200, ""}}));
  auto got = client_->MakeDeleteEmulatorGroupReq("4");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), ::testing::StartsWith("failed to parse response body: "));
}

TEST_F(BuilderEdgeTest, ResetPasswordRefusedWithoutJsonHasItsOwnText) {
  api_->Route("POST", "/api/users/reset-password", Script({{500, "oops", "text/plain"}}));
  auto got = client_->MakeResetPasswordReq({"a@b.c", "1", "p"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().What(), "failed to reset password");
  api_->Route("POST", "/api/users/reset-password", Script({{400, R"({"details":{}})"}}));
  got = client_->MakeResetPasswordReq({"a@b.c", "1", "p"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().What(), "");
}

TEST_F(BuilderEdgeTest, SignupNeedsAJsonAnswer) {
  api_->Route("POST", "/api/users/signup", Script({{200, "created", "text/plain"}}));
  auto got = client_->MakeSignupReq({"a@b.c", "pw", "A", "B"});
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), ::testing::StartsWith("failed to parse response body: "));
}

TEST_F(BuilderEdgeTest, AnswersAreDecodedIntoTheRecords) {
  api_->Route(
      "GET", "/api/macros/categories",
      Script({{200, R"({"categories":[{"id":1,"name":"Games","description":"g"},{"id":2.0,"name":"Work"}]})"}}));
  auto categories = client_->MakeListMacroCategoriesReq();
  ASSERT_TRUE(categories) << categories.error().What();
  ASSERT_EQ(categories->size(), 2u);
  EXPECT_EQ((*categories)[1].ID, 2u);
  EXPECT_EQ((*categories)[1].Name, "Work");

  api_->Route("GET", "/api/macros/7/execute",
              Script({{200, R"({"name":"m","commands":[{"name":"wait","properties":{"ms":1.50}}],)"
                            R"("subroutines":{"3":[{"name":"end"}]},"id":7,"extra":true})"}}));
  auto exec = client_->MakeGetMacroExecutionReq(7);
  ASSERT_TRUE(exec) << exec.error().What();
  ASSERT_EQ(exec->Commands.size(), 1u);
  EXPECT_EQ(exec->Commands[0].Text, R"({"name":"wait","properties":{"ms":1.50}})");
  ASSERT_EQ(exec->Subroutines.size(), 1u);
  EXPECT_EQ(exec->Subroutines[0].first, "3");
  EXPECT_EQ(exec->ID, 7u);
}

}  // namespace
}  // namespace sdk
