// Every request builder against the local stand-in of the maker's server,
// over TLS with its CA: the request as the stand-in received it, the status
// it answered (one the builder accepts), every key of the builder's answer
// record present in the stand-in's answer, and one refusal each with the
// text the builder makes of it. The scripted table beside it
// (builders_integration_test.cpp) pins each builder's statuses exactly; this
// one shows that the two sides of the API agree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/client.h"
#include "standin/testing/fixtures.h"
#include "standin/testing/harness.h"

// The refusals leave out the text where the stand-in's answer body is it.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sdk {
namespace {

using ::testing::HasSubstr;
using standin::testing::Harness;

using Ids = std::map<std::string, uint64_t>;

enum class Who { kAlice, kBob, kNobody };

// The answer record as the sdk writes it again: its keys are the ones the
// builder decodes. Null for a builder without an answer record.
template <typename T>
base::Result<Json> Decoded(const base::Result<T>& r) {
  if (!r) return base::Fail(r.error());
  return Json(dto::ToJson(*r));
}
base::Result<Json> Decoded(const base::Status& s) {
  if (!s) return base::Fail(s.error());
  return Json(nullptr);
}

struct StandinCase {
  std::string name;
  Who who;
  std::function<base::Result<Json>(Client&, Ids&)> call;
  std::string method;
  std::string path;   // {name} stands for ids[name]
  std::string query;  // raw, as it arrives
  std::string body;   // exact text sent (not checked for GET: the server reads none)
  int status;         // what the stand-in answers
};

// One refusal per builder, after its success: what the stand-in refuses of
// its own accord where it refuses anything, else its status switch.
struct Refusal {
  Who who;
  std::function<base::Result<Json>(Client&, Ids&)> call;  // empty: the row's own call, refused by a fault
  int status;
  std::string text;  // the builder's own text; empty: the stand-in's answer body as it came
};

constexpr uint32_t kMissing = 999999;
constexpr char kAnswerMessage[] = "<the answer's message>";

std::map<std::string, Refusal> Refusals() {
  auto id = [](Ids& ids, const char* name) { return static_cast<uint32_t>(ids[name]); };
  return {
      {"CreateEmulatorGroup",
       {Who::kAlice, [](Client& c, Ids&) { return Decoded(c.MakeCreateEmulatorGroupReq({"", ""})); }, 400}},
      {"ListEmulatorGroups",
       {Who::kAlice, [](Client& c, Ids&) { return Decoded(c.MakeListEmulatorGroupsReq({"", "", "colour", 1, 10})); },
        400}},
      {"GetEmulatorGroup",
       {Who::kBob, [](Client& c, Ids& ids) { return Decoded(c.MakeGetEmulatorGroupReq(std::to_string(ids["group"]))); },
        404}},
      {"UpdateEmulatorGroup",
       {Who::kBob,
        [](Client& c, Ids& ids) {
          return Decoded(c.MakeUpdateEmulatorGroupReq(std::to_string(ids["group"]), {"Mine", ""}));
        },
        404}},
      {"ListMacroCategories", {Who::kAlice, nullptr, 503}},
      {"CreateMacro",
       {Who::kAlice, [](Client& c, Ids&) { return Decoded(c.MakeCreateMacroReq({"TV", "", "tv", std::nullopt, {}})); },
        400}},
      {"UpdateMacro",
       {Who::kAlice,
        [=](Client& c, Ids& ids) { return Decoded(c.MakeUpdateMacroReq(id(ids, "macro"), "Daily", "", Json{1})); },
        400}},
      {"GetMacro", {Who::kBob, [=](Client& c, Ids& ids) { return Decoded(c.MakeGetMacroReq(id(ids, "macro"))); }, 404}},
      {"ListMacros",
       {Who::kAlice, [](Client& c, Ids&) { return Decoded(c.MakeListMacrosReq({"", "", "colour", 1, 9})); }, 400}},
      {"GetMacroExecution",
       {Who::kBob, [=](Client& c, Ids& ids) { return Decoded(c.MakeGetMacroExecutionReq(id(ids, "macro"))); }, 404}},
      {"Chat",
       {Who::kAlice, [=](Client& c, Ids& ids) { return Decoded(c.MakeChatRequest({{}, id(ids, "macro")})); }, 400}},
      {"CreateSubroutine",
       {Who::kAlice,
        [=](Client& c, Ids& ids) {
          return Decoded(c.MakeCreateSubroutineReq({id(ids, "macro"), "", "", std::nullopt}));
        },
        400}},
      {"RenameSubroutine",
       {Who::kAlice, [](Client& c, Ids& ids) { return Decoded(c.MakeRenameSubroutineReq(ids["macro"], "Gather")); },
        404}},
      {"CreateEmulatorDevice",
       {Who::kAlice,
        [](Client& c, Ids&) {
          dto::CreateEmulatorDeviceRequest device;
          device.Name = "Nox 2";
          device.Port = 70000;
          return Decoded(c.MakeCreateEmulatorDeviceReq(device));
        },
        400}},
      {"UpdateEmulatorDevice",
       {Who::kAlice,
        [](Client& c, Ids& ids) {
          dto::UpdateEmulatorDeviceRequest update;
          update.Port = 70000;
          return Decoded(c.MakeUpdateEmulatorDeviceReq(std::to_string(ids["device"]), update));
        },
        400}},
      {"UploadImageToLibrary",
       {Who::kAlice,
        [](Client& c, Ids&) { return Decoded(c.MakeUploadImageToLibraryReq("not an image", "x.png", "x")); }, 400}},
      {"GetUserImages", {Who::kAlice, nullptr, 500}},
      {"GetUserImageById",
       {Who::kBob, [](Client& c, Ids& ids) { return Decoded(c.MakeGetUserImageByIdRequest(ids["image"])); }, 404}},
      {"PublishMacro",
       {Who::kAlice,
        [=](Client& c, Ids& ids) { return Decoded(c.MakePublishMacroReq({id(ids, "macro"), "Again", "", "", {}})); },
        409}},
      {"ListMarketplaceItems",
       {Who::kBob, [](Client& c, Ids&) { return Decoded(c.MakeListMarketplaceItemsReq({"", "", "others", "", 1, 9})); },
        400}},
      {"GetMarketplaceItem",
       {Who::kBob, [](Client& c, Ids&) { return Decoded(c.MakeGetMarketplaceItemReq(kMissing)); }, 404}},
      {"UpdatePublishedMacro",
       {Who::kBob,
        [=](Client& c, Ids& ids) {
          return Decoded(c.MakeUpdatePublishedMacroReq(
              {id(ids, "listing"), id(ids, "macro"), "Mine", "", std::nullopt, {}, true, ""}));
        },
        403}},
      {"DownloadMacro",
       {Who::kBob, [=](Client& c, Ids& ids) { return Decoded(c.MakeDownloadMacroReq({id(ids, "listing")})); }, 409}},
      {"ListVersions",
       {Who::kBob, [](Client& c, Ids&) { return Decoded(c.MakeListVersionsReq(kMissing, {10, 1, ""})); }, 404}},
      {"GetVersion", {Who::kBob, [](Client& c, Ids&) { return Decoded(c.MakeGetVersionReq(kMissing)); }, 404}},
      {"UpdateMacroVersion",
       {Who::kAlice, [=](Client& c, Ids& ids) { return Decoded(c.MakeUpdateMacroVersionReq({id(ids, "macro")})); },
        400}},
      {"DeprecateVersion",
       {Who::kBob,
        [=](Client& c, Ids& ids) { return Decoded(c.MakeDeprecateVersionReq({id(ids, "version"), "mine"})); }, 403}},
      {"UnpublishMacro",
       {Who::kAlice, [=](Client& c, Ids& ids) { return Decoded(c.MakeUnpublishMacroReq(id(ids, "listing"))); }, 404}},
      {"GetCurrentUser", {Who::kAlice, nullptr, 500}},
      {"Signup",
       {Who::kNobody,
        [](Client& c, Ids&) { return Decoded(c.MakeSignupReq({"alice@example.com", "whatever 1", "A", "B"})); }, 409,
        "failed to signup"}},
      {"ResendActivationOtp",
       {Who::kNobody, [](Client& c, Ids&) { return Decoded(c.MakeResendActivationOtpReq("alice@example.com")); }, 400,
        "failed to resend activation otp"}},
      {"ActivateUser",
       {Who::kNobody, [](Client& c, Ids&) { return Decoded(c.MakeActivateUserReq({"carol@example.com", "123456"})); },
        400, "failed to activate user"}},
      {"RequestPasswordReset", {Who::kNobody, nullptr, 429, "failed to request password reset"}},
      {"ResetPassword",
       {Who::kNobody,
        [](Client& c, Ids&) { return Decoded(c.MakeResetPasswordReq({"carol@example.com", "000000", "new pass 2"})); },
        400, kAnswerMessage}},
      {"GetCurrentAppVersion", {Who::kNobody, nullptr, 500}},
      // Deleted once already.
      {"DeleteUserImageById",
       {Who::kAlice, [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteUserImageByIdRequest(ids["image"])); }, 404}},
      {"DeleteEmulatorDevice",
       {Who::kAlice,
        [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteEmulatorDeviceReq(std::to_string(ids["device"]))); },
        404}},
      {"DeleteEmulatorGroup",
       {Who::kAlice,
        [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteEmulatorGroupReq(std::to_string(ids["group"]))); }, 404}},
      {"DeleteSubroutine",
       {Who::kAlice, [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteSubroutineReq(ids["sub"])); }, 404}},
      {"DeleteMacro",
       {Who::kAlice, [=](Client& c, Ids& ids) { return Decoded(c.MakeDeleteMacroReq(id(ids, "macro"))); }, 404}},
  };
}

std::string Fill(std::string text, const Ids& ids) {
  for (const auto& [name, value] : ids) {
    const std::string mark = "{" + name + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, mark.size(), std::to_string(value));
    }
  }
  return text;
}

// Saves `id` under `name` and passes the record on.
template <typename T>
base::Result<Json> Keep(Ids& ids, const std::string& name, const base::Result<T>& r, uint64_t id) {
  if (r) ids[name] = id;
  return Decoded(r);
}

const dto::Json kGraph = dto::Json(standin::testing::GraphBuilder().Chain({"start", "end"}).Blocks());

std::vector<StandinCase> Cases(standin::Server& server) {
  return {
      {"CreateEmulatorGroup", Who::kAlice,
       [](Client& c, Ids& ids) {
         auto r = c.MakeCreateEmulatorGroupReq({"Farm", "phones"});
         return Keep(ids, "group", r, r ? r->ID : 0);
       },
       "POST", "/api/emulator/groups/", "", R"({"name":"Farm","description":"phones"})", 201},
      {"ListEmulatorGroups", Who::kAlice,
       [](Client& c, Ids&) { return Decoded(c.MakeListEmulatorGroupsReq({"", "", "name", 1, 10})); }, "GET",
       "/api/emulator/groups/", "description=&name=&page=1&page_size=10&sort=name", "", 200},
      {"GetEmulatorGroup", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetEmulatorGroupReq(std::to_string(ids["group"]))); }, "GET",
       "/api/emulator/groups/{group}", "", "", 200},
      {"UpdateEmulatorGroup", Who::kAlice,
       [](Client& c, Ids& ids) {
         return Decoded(c.MakeUpdateEmulatorGroupReq(std::to_string(ids["group"]), {"Farm 2", ""}));
       },
       "PUT", "/api/emulator/groups/{group}", "", R"({"name":"Farm 2"})", 200},
      {"ListMacroCategories", Who::kAlice,
       [](Client& c, Ids&) -> base::Result<Json> {
         auto r = c.MakeListMacroCategoriesReq();
         if (!r) return base::Fail(r.error());
         Json list = Json::array();
         for (const auto& category : *r) list.push_back(dto::ToJson(category));
         return Json{{"categories", list}};
       },
       "GET", "/api/macros/categories", "", "", 200},
      {"CreateMacro", Who::kAlice,
       [](Client& c, Ids& ids) {
         auto r = c.MakeCreateMacroReq({"Daily", "d", "mobile", std::nullopt, 1});
         return Keep(ids, "macro", r, r ? r->ID : 0);
       },
       "POST", "/api/macros/", "",
       R"({"name":"Daily","description":"d","target_device":"mobile","ai_instructions":null,"category_id":1})", 201},
      {"UpdateMacro", Who::kAlice,
       [](Client& c, Ids& ids) {
         return Decoded(c.MakeUpdateMacroReq(static_cast<uint32_t>(ids["macro"]), "Daily", "d", kGraph));
       },
       "PUT", "/api/macros/{macro}", "", Json{{"blocks", kGraph}, {"name", "Daily"}, {"description", "d"}}.dump(), 200},
      {"GetMacro", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetMacroReq(static_cast<uint32_t>(ids["macro"]))); }, "GET",
       "/api/macros/{macro}", "", "", 200},
      {"ListMacros", Who::kAlice,
       [](Client& c, Ids&) { return Decoded(c.MakeListMacrosReq({"", "", "-created_at", 1, 9})); }, "GET",
       "/api/macros/", "description=&name=&page=1&page_size=9&sort=-created_at", "", 200},
      {"GetMacroExecution", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetMacroExecutionReq(static_cast<uint32_t>(ids["macro"]))); },
       "GET", "/api/macros/{macro}/execute", "", "", 200},
      {"Chat", Who::kAlice,
       [](Client& c, Ids& ids) {
         return Decoded(c.MakeChatRequest({{"what does it do?"}, static_cast<uint32_t>(ids["macro"])}));
       },
       "POST", "/api/macros/chat", "", R"({"messages":["what does it do?"],"macro_id":{macro}})", 200},
      {"CreateSubroutine", Who::kAlice,
       [](Client& c, Ids& ids) {
         auto r = c.MakeCreateSubroutineReq({static_cast<uint32_t>(ids["macro"]), "Collect", "", std::nullopt});
         return Keep(ids, "sub", r, r ? r->ID : 0);
       },
       "POST", "/api/macros/{macro}/subroutines", "", R"({"name":"Collect","description":"","ai_instructions":null})",
       201},
      {"RenameSubroutine", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeRenameSubroutineReq(ids["sub"], "Gather")); }, "PATCH",
       "/api/macros/subroutines/{sub}/rename", "", R"({"name":"Gather"})", 200},
      {"CreateEmulatorDevice", Who::kAlice,
       [](Client& c, Ids& ids) {
         dto::CreateEmulatorDeviceRequest device;
         device.GroupID = ids["group"];
         device.Name = "Nox 1";
         device.Port = 62001;
         auto r = c.MakeCreateEmulatorDeviceReq(device);
         return Keep(ids, "device", r, r ? r->ID : 0);
       },
       "POST", "/api/emulator/devices/", "", R"({"group_id":{group},"name":"Nox 1","port":62001})", 201},
      {"UpdateEmulatorDevice", Who::kAlice,
       [](Client& c, Ids& ids) {
         dto::UpdateEmulatorDeviceRequest update;
         update.RunCount = 3;
         return Decoded(c.MakeUpdateEmulatorDeviceReq(std::to_string(ids["device"]), update));
       },
       "PUT", "/api/emulator/devices/{device}", "", R"({"run_count":3})", 200},
      {"UploadImageToLibrary", Who::kAlice,
       [](Client& c, Ids& ids) {
         auto r = c.MakeUploadImageToLibraryReq(standin::testing::TinyPng(), "button.png", "Button");
         return Keep(ids, "image", r, r ? r->ID : 0);
       },
       "POST", "/api/users/images", "", "", 200},
      {"GetUserImages", Who::kAlice,
       [](Client& c, Ids&) { return Decoded(c.MakeGetUserImagesRequest({"butt", 1, 10})); }, "GET", "/api/users/images",
       "name=butt&page=1&page_size=10", "", 200},
      {"GetUserImageById", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetUserImageByIdRequest(ids["image"])); }, "GET",
       "/api/users/images/{image}", "", "", 200},
      {"PublishMacro", Who::kAlice,
       [](Client& c, Ids& ids) {
         auto r = c.MakePublishMacroReq({static_cast<uint32_t>(ids["macro"]), "Daily", "x", "first", {"farm"}});
         return Keep(ids, "listing", r, r ? r->ID : 0);
       },
       "POST", "/api/marketplace/publish", "",
       R"({"macro_id":{macro},"name":"Daily","description":"x","change_log":"first","tags":["farm"]})", 201},
      {"ListMarketplaceItems", Who::kBob,
       [](Client& c, Ids&) { return Decoded(c.MakeListMarketplaceItemsReq({"", "", "", "", 1, 9})); }, "GET",
       "/api/marketplace/", "page=1&page_size=9", "", 200},
      {"GetMarketplaceItem", Who::kBob,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetMarketplaceItemReq(static_cast<uint32_t>(ids["listing"]))); },
       "GET", "/api/marketplace/{listing}", "", "", 200},
      {"UpdatePublishedMacro", Who::kAlice,
       [](Client& c, Ids& ids) {
         return Decoded(c.MakeUpdatePublishedMacroReq({static_cast<uint32_t>(ids["listing"]),
                                                       static_cast<uint32_t>(ids["macro"]),
                                                       "Daily+",
                                                       "y",
                                                       2,
                                                       {"a"},
                                                       true,
                                                       "second"}));
       },
       "PUT", "/api/marketplace/{listing}", "",
       R"({"listing_id":{listing},"macro_id":{macro},"name":"Daily+","description":"y","category_id":2,"tags":["a"],"published":true,"change_log":"second"})",
       200},
      {"DownloadMacro", Who::kBob,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDownloadMacroReq({static_cast<uint32_t>(ids["listing"])})); },
       "POST", "/api/marketplace/download/", "", R"({"listing_id":{listing}})", 200},
      {"ListVersions", Who::kBob,
       [](Client& c, Ids& ids) {
         auto r = c.MakeListVersionsReq(static_cast<uint32_t>(ids["listing"]), {10, 1, ""});
         return Keep(ids, "version", r, r && !r->Rows.empty() ? r->Rows[0].ID : 0);
       },
       "GET", "/api/marketplace/{listing}/versions", "page=1&page_size=10", "", 200},
      {"GetVersion", Who::kBob,
       [](Client& c, Ids& ids) { return Decoded(c.MakeGetVersionReq(static_cast<uint32_t>(ids["version"]))); }, "GET",
       "/api/marketplace/versions/{version}", "", "", 200},
      {"UpdateMacroVersion", Who::kBob,
       [](Client& c, Ids& ids) -> base::Result<Json> {
         // Bob's copy from the download: the newest of his macros.
         auto mine = c.MakeListMacrosReq({"", "", "-created_at", 1, 9});
         if (!mine) return base::Fail(mine.error());
         if (mine->Rows.empty()) return base::Fail("Bob has no copy");
         ids["copy"] = mine->Rows[0].ID;
         return Decoded(c.MakeUpdateMacroVersionReq({static_cast<uint32_t>(ids["copy"])}));
       },
       "POST", "/api/marketplace/update/{copy}", "", R"({"macro_id":{copy}})", 200},
      {"DeprecateVersion", Who::kAlice,
       [](Client& c, Ids& ids) {
         return Decoded(c.MakeDeprecateVersionReq({static_cast<uint32_t>(ids["version"]), "old"}));
       },
       "POST", "/api/marketplace/versions/{version}/deprecate", "", R"({"version_id":{version},"reason":"old"})", 200},
      {"UnpublishMacro", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeUnpublishMacroReq(static_cast<uint32_t>(ids["listing"]))); },
       "DELETE", "/api/marketplace/{listing}", "", "null", 200},
      {"GetCurrentUser", Who::kAlice, [](Client& c, Ids&) { return Decoded(c.MakeGetCurrentUserReq()); }, "GET",
       "/api/users/me", "", "", 200},
      {"Signup", Who::kNobody,
       [](Client& c, Ids&) { return Decoded(c.MakeSignupReq({"carol@example.com", "correct horse", "C", "D"})); },
       "POST", "/api/users/signup", "",
       R"({"email":"carol@example.com","password":"correct horse","first_name":"C","last_name":"D"})", 200},
      {"ResendActivationOtp", Who::kNobody,
       [](Client& c, Ids&) { return Decoded(c.MakeResendActivationOtpReq("carol@example.com")); }, "POST",
       "/api/users/resend-activation-otp", "", R"({"email":"carol@example.com"})", 200},
      {"ActivateUser", Who::kNobody,
       [&server](Client& c, Ids&) {
         return Decoded(
             c.MakeActivateUserReq({"carol@example.com", server.LastCode("carol@example.com").value_or("")}));
       },
       "POST", "/api/users/activate", "", "", 200},
      {"RequestPasswordReset", Who::kNobody,
       [](Client& c, Ids&) { return Decoded(c.MakeRequestPasswordResetReq("carol@example.com")); }, "POST",
       "/api/users/request-password-reset", "", R"({"email":"carol@example.com"})", 200},
      {"ResetPassword", Who::kNobody,
       [&server](Client& c, Ids&) {
         return Decoded(c.MakeResetPasswordReq(
             {"carol@example.com", server.LastCode("carol@example.com").value_or(""), "new pass 1"}));
       },
       "POST", "/api/users/reset-password", "", "", 200},
      {"GetCurrentAppVersion", Who::kNobody,
       [](Client& c, Ids&) { return Decoded(c.MakeGetCurrentAppVersionRequest()); }, "GET", "/api/versions/latest", "",
       "", 200},
      // The deletions last, each record still there.
      {"DeleteUserImageById", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteUserImageByIdRequest(ids["image"])); }, "DELETE",
       "/api/users/images/{image}", "", "null", 204},
      {"DeleteEmulatorDevice", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteEmulatorDeviceReq(std::to_string(ids["device"]))); },
       "DELETE", "/api/emulator/devices/{device}", "", "null", 200},
      {"DeleteEmulatorGroup", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteEmulatorGroupReq(std::to_string(ids["group"]))); },
       "DELETE", "/api/emulator/groups/{group}", "", "null", 200},
      {"DeleteSubroutine", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteSubroutineReq(ids["sub"])); }, "DELETE",
       "/api/macros/subroutines/{sub}", "", "null", 204},
      {"DeleteMacro", Who::kAlice,
       [](Client& c, Ids& ids) { return Decoded(c.MakeDeleteMacroReq(static_cast<uint32_t>(ids["macro"]))); }, "DELETE",
       "/api/macros/{macro}", "", "null", 200},
  };
}

class StandinBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alice_ = harness_.SignUp("alice@example.com");
    bob_ = harness_.SignUp("bob@example.com");
  }

  std::shared_ptr<Client> MakeClient(const standin::testing::Account& account, ClientOptions options = {}) {
    options.CognitoDomain = server().IdentityHost();
    options.CognitoClientId = server().ClientId();
    options.WorkbenchLogger = log_.Logger();
    options.DefaultLogger = log_.Logger();
    options.CaFile = server().CaFile();
    auto client = NewClient(server().Host(), &ui_, std::move(options));
    client->SetAccessToken(account.access_token);
    client->SetRefreshToken(account.refresh_token);
    return client;
  }

  standin::Server& server() { return harness_.server(); }

  Harness harness_;
  standin::testing::Account alice_, bob_;
  webview::testing::RecordingUi ui_;
  internal::utils::testing::RecordingWriter log_;
};

TEST_F(StandinBuilderTest, EveryBuilderGetsItsStatusItsKeysAndOneRefusal) {
  std::map<Who, std::shared_ptr<Client>> clients = {
      {Who::kAlice, MakeClient(alice_)}, {Who::kBob, MakeClient(bob_)}, {Who::kNobody, MakeClient({})}};
  const std::map<std::string, Refusal> refusals = Refusals();
  Ids ids;
  for (const StandinCase& c : Cases(server())) {
    SCOPED_TRACE(c.name);
    server().ClearRequests();
    auto decoded = c.call(*clients[c.who], ids);
    ASSERT_TRUE(decoded) << decoded.error().What();

    // What the builder sent is what the stand-in served: the last exchange
    // (a row may look something up first).
    auto exchanges = server().Requests();
    ASSERT_FALSE(exchanges.empty());
    const standin::Exchange& e = exchanges.back();
    EXPECT_EQ(e.method, c.method);
    EXPECT_EQ(e.path, Fill(c.path, ids));
    EXPECT_EQ(e.query, c.query);
    if (c.method != "GET" && !c.body.empty()) {
      EXPECT_EQ(e.body, Fill(c.body, ids));
    }
    if (c.who != Who::kNobody) {
      EXPECT_EQ(e.Header("Authorization"),
                "Bearer " + (c.who == Who::kAlice ? alice_.access_token : bob_.access_token));
    }
    EXPECT_EQ(e.status, c.status) << e.response_body;

    if (!decoded->is_null()) {
      auto answer = Json::parse(e.response_body, nullptr, false);
      ASSERT_TRUE(answer.is_object()) << e.response_body;
      for (const auto& [key, value] : decoded->items()) {
        EXPECT_TRUE(answer.contains(key)) << "\"" << key << "\" missing in " << e.response_body.substr(0, 300);
      }
    }

    // Its refusal.
    auto found = refusals.find(c.name);
    ASSERT_NE(found, refusals.end()) << "no refusal";
    const Refusal& r = found->second;
    server().ClearRequests();
    if (!r.call) {
      standin::Fault fault;
      fault.method = c.method;
      fault.path = Fill(c.path, ids);
      fault.status = r.status;
      fault.body = R"({"message":"refused by the status switch","details":{}})";
      server().AddFault(fault);
    }
    auto refused = (r.call ? r.call : c.call)(*clients[r.who], ids);
    server().ClearFaults();
    ASSERT_FALSE(refused) << "not refused";
    exchanges = server().Requests();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(exchanges.back().status, r.status) << exchanges.back().response_body;
    std::string want = r.text.empty() ? exchanges.back().response_body : r.text;
    if (r.text == kAnswerMessage) {
      want = Json::parse(exchanges.back().response_body, nullptr, false).value("message", "");
    }
    EXPECT_EQ(refused.error().What(), want);
  }
}

// The stand-in's delay switch holds the answer back; the client's stall
// time-out lets go, with the error that says so.
TEST_F(StandinBuilderTest, AStalledStandinHitsTheTimeOut) {
  standin::Fault stall;
  stall.method = "GET";
  stall.path = "/api/users/me";
  stall.delay = std::chrono::minutes(10);
  server().AddFault(stall);
  ClientOptions options;
  options.StallTimeout = std::chrono::milliseconds(200);
  auto got = MakeClient(alice_, options)->MakeGetCurrentUserReq();
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().What(), HasSubstr("transfer stalled: no data moved for 200ms"));
  server().ClearFaults();
  EXPECT_TRUE(MakeClient(alice_)->MakeGetCurrentUserReq());
}

}  // namespace
}  // namespace sdk
