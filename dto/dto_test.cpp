// The records' JSON: what the workbench writes (key order, nulls, left-out
// keys) and how it reads what peers send (nulls, unknown keys, integral
// floats, wrong kinds).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dto/dto.h"

namespace dto {
namespace {

using ::testing::HasSubstr;

struct EncodeCase {
  std::string name;
  std::function<std::string()> encode;
  std::string json;
};

std::ostream& operator<<(std::ostream& os, const EncodeCase& c) { return os << c.name; }

std::vector<EncodeCase> EncodeCases() {
  return {
      {"MacroEmpty", [] { return EncodeJson(Macro{}); },
       R"({"blocks":null,"name":"","description":"","target_device":"","id":0,"category_id":null,"is_owned":false})"},
      {"MacroFull",
       [] {
         Macro m;
         m.Blocks = Json{{"nodes", Json::array()}, {"edges", Json::array()}};
         m.Name = "m";
         m.TargetDevice = "mobile";
         m.ID = 7;
         m.CategoryID = 2;
         m.CategoryName = "Games";
         m.Subroutines.push_back(SubRoutine{3, "s", "", Json(), "subroutine"});
         m.MacroType = "program";
         m.MarketplaceID = 0;
         m.IsOwned = true;
         return EncodeJson(m);
       },
       R"({"blocks":{"nodes":[],"edges":[]},"name":"m","description":"","target_device":"mobile","id":7,)"
       R"("category_id":2,"category_name":"Games","subroutines":[{"id":3,"name":"s","description":"","blocks":null,)"
       R"("macro_type":"subroutine"}],"macro_type":"program","marketplace_id":0,"is_owned":true})"},
      {"MacroExecution",
       [] {
         MacroExecution e{"m", "d", "mobile", {RawJson{R"({"name":"wait","ms":1.50})"}}, {}, {{"3", {}}}, 7};
         return EncodeJson(e);
       },
       R"({"name":"m","description":"d","target_device":"mobile","commands":[{"name":"wait","ms":1.5}],)"
       R"("assets":[],"subroutines":{"3":[]},"id":7})"},
      {"CreateEmulatorDeviceMinimal", [] { return EncodeJson(CreateEmulatorDeviceRequest{}); },
       R"({"name":"","port":0})"},
      {"CreateEmulatorDeviceFull",
       [] { return EncodeJson(CreateEmulatorDeviceRequest{0, 4, Json{{"a", 1}}, "d", 5555}); },
       R"({"macro_id":0,"group_id":4,"config":{"a":1},"name":"d","port":5555})"},
      {"UpdateEmulatorDeviceEmpty", [] { return EncodeJson(UpdateEmulatorDeviceRequest{}); }, "{}"},
      {"UpdateEmulatorDeviceZeroRunCount",
       [] {
         UpdateEmulatorDeviceRequest r;
         r.RunCount = 0;
         r.Config = Json::object();
         return EncodeJson(r);
       },
       R"({"run_count":0})"},
      {"EmulatorDevice", [] { return EncodeJson(EmulatorDevice{}); },
       R"({"macro_id":null,"group_id":null,"macro":null,"config":null,"name":"","port":0,"id":0,"run_count":0})"},
      {"EmulatorGroupWithoutDevices", [] { return EncodeJson(EmulatorGroup{}); },
       R"({"name":"","description":"","created_at":"","updated_at":"","no_of_devices":0,"id":0})"},
      {"GetEmulatorGroupsDto", [] { return EncodeJson(GetEmulatorGroupsDto{"", "", "name", 1, 10}); },
       R"({"sort":"name","page":1,"page_size":10})"},
      {"MarketplaceItem", [] { return EncodeJson(MarketplaceItem{}); },
       R"({"id":0,"name":"","description":"","owner_id":0,"owner_name":"","category_id":null,"current_version":0,)"
       R"("download_count":0,"tags":{"tags":[]},"target_device":"","user_owns_this":false,)"
       R"("user_downloaded_this":false,"update_available":false})"},
      {"MarketplaceVersionZeroTime", [] { return EncodeJson(MarketplaceVersion{}); },
       R"({"id":0,"listing_id":0,"version_number":0,"change_log":"","description":"",)"
       R"("release_date":"0001-01-01T00:00:00Z","is_deprecated":false})"},
      {"GetMarketplaceItemsDto", [] { return EncodeJson(GetMarketplaceItemsDto{"n", "3", "me", "s", 1, 2}); },
       R"({"name":"n","CategoryIDStr":"3","published_by":"me","sort":"s","page":1,"page_size":2})"},
      {"VersionFilter", [] { return EncodeJson(VersionFilter{10, 2, "desc"}); },
       R"({"PageSize":10,"Page":2,"Sort":"desc"})"},
      {"UpdatePublishedMacroDTO", [] { return EncodeJson(UpdatePublishedMacroDTO{}); },
       R"({"listing_id":0,"macro_id":0,"name":"","description":"","category_id":null,"tags":[],"published":null,)"
       R"("change_log":""})"},
      {"UserDto", [] { return EncodeJson(UserDto{}); },
       R"({"belongs_to":null,"email":"","first_name":"","last_name":"","id":0})"},
      {"GetLatestVersionResponseBody",
       [] { return EncodeJson(GetLatestVersionResponseBody{VersionBodyDTO{1, "1.0.9", "u", "s", "n"}, {}}); },
       R"({"app_version":{"id":1,"version":"1.0.9","download_url":"u","status":"s","release_notes":"n"},)"
       R"("updater_version":null})"},
      {"CognitoLoginRequest",
       [] { return EncodeJson(CognitoLoginRequest{{"a@b.c", "pw"}, "cid", "USER_PASSWORD_AUTH"}); },
       R"({"AuthParameters":{"USERNAME":"a@b.c","PASSWORD":"pw"},"ClientId":"cid","AuthFlow":"USER_PASSWORD_AUTH"})"},
      {"CreateMacroRequest", [] { return EncodeJson(CreateMacroRequest{"m", "", "desktop", "be quick", {}}); },
       R"({"name":"m","description":"","target_device":"desktop","ai_instructions":"be quick","category_id":null})"},
  };
}

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheExactJson) { EXPECT_EQ(GetParam().encode(), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(Records, EncodeTest, ::testing::ValuesIn(EncodeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeTest, NullsAndUnknownKeys) {
  auto m = DecodeJson<Macro>(
      R"({"blocks":{"nodes":[{"id":"a","x":1.5}],"edges":[],"extra":{"k":[1,2]}},"name":null,"id":7,)"
      R"("category_id":null,"category_name":"G","subroutines":null,"marketplace_id":12,"unknown":{"deep":[1]},)"
      R"("IS_OWNED":true})");
  ASSERT_TRUE(m) << m.error().What();
  EXPECT_EQ(m->Name, "");
  EXPECT_EQ(m->ID, 7u);
  EXPECT_EQ(m->CategoryID, std::nullopt);
  EXPECT_EQ(m->CategoryName, "G");
  EXPECT_TRUE(m->Subroutines.empty());
  EXPECT_EQ(m->MarketplaceID, 12u);
  EXPECT_TRUE(m->IsOwned);
  EXPECT_EQ(m->Blocks.dump(), R"({"nodes":[{"id":"a","x":1.5}],"edges":[],"extra":{"k":[1,2]}})");

  auto d = DecodeJson<EmulatorDevice>(R"({"macro_id":null,"group_id":3,"macro":{"name":"m","id":5},"config":null})");
  ASSERT_TRUE(d) << d.error().What();
  EXPECT_EQ(d->MacroID, std::nullopt);
  EXPECT_EQ(d->GroupID, 3u);
  ASSERT_TRUE(d->Macro);
  EXPECT_EQ(d->Macro->ID, 5u);
  EXPECT_TRUE(d->Config.is_null());

  auto v = DecodeJson<GetLatestVersionResponseBody>(R"({"app_version":null,"updater_version":{"version":"2.0"}})");
  ASSERT_TRUE(v) << v.error().What();
  EXPECT_FALSE(v->AppVersion);
  ASSERT_TRUE(v->UpdaterVersion);
  EXPECT_EQ(v->UpdaterVersion->Version, "2.0");
}

TEST(DecodeTest, IntegralFloatsFillIntegerFields) {
  auto p = DecodeJson<PaginatedMacrosDto>(R"({"rows":[{"id":7.0}],"page":1.0,"page_size":1e1,"total_rows":-0.0})");
  ASSERT_TRUE(p) << p.error().What();
  EXPECT_EQ(p->Rows.at(0).ID, 7u);
  EXPECT_EQ(p->Page, 1);
  EXPECT_EQ(p->PageSize, 10);
  auto t = DecodeJson<CognitoAuthResult>(R"({"access_token":"a","expires_in":3600.0})");
  ASSERT_TRUE(t) << t.error().What();
  EXPECT_EQ(t->ExpiresIn, 3600);
}

TEST(DecodeTest, RefusesWhatDoesNotFit) {
  struct Bad {
    std::string json;
    std::string error;
  };
  for (const Bad& b : std::vector<Bad>{
           {R"({"id":1.5})", "json: cannot read number 1.5 into Macro.id (unsigned 32-bit integer)"},
           {R"({"id":-1})", "json: cannot read number -1 into Macro.id (unsigned 32-bit integer)"},
           {R"({"id":4294967296})", "json: cannot read number 4294967296 into Macro.id (unsigned 32-bit integer)"},
           {R"({"id":"7"})", "json: cannot read string into Macro.id (unsigned 32-bit integer)"},
           {R"({"blocks":[1]})", "json: cannot read array into Macro.blocks (object)"},
           {R"({"name":5})", "json: cannot read number 5 into Macro.name (string)"},
           {R"({"subroutines":{}})", "json: cannot read object into Macro.subroutines (array)"},
           {R"([])", "json: cannot read array into Macro (object)"},
       }) {
    auto m = DecodeJson<Macro>(b.json);
    ASSERT_FALSE(m) << b.json;
    EXPECT_EQ(m.error().What(), b.error) << b.json;
  }
  auto v = DecodeJson<MarketplaceVersion>(R"({"release_date":"yesterday"})");
  ASSERT_FALSE(v);
  EXPECT_THAT(v.error().What(), HasSubstr("MarketplaceVersion.release_date (RFC 3339 time)"));
  EXPECT_FALSE(DecodeJson<Macro>(""));
}

TEST(DecodeTest, TimesInRfc3339) {
  for (std::string t : {"2025-01-02T03:04:05Z", "2025-01-02t03:04:05.123456789+02:00", "2025-01-02T03:04:05-00:30"}) {
    auto v = DecodeJson<MarketplaceVersion>(R"({"release_date":")" + t + R"("})");
    ASSERT_TRUE(v) << t << ": " << v.error().What();
    EXPECT_EQ(v->ReleaseDate, t);
  }
  for (std::string t : {"2025-01-02 03:04:05Z", "2025-01-02T03:04:05", "2025-01-02T03:04:05.Z", "2025-1-02T03:04:05Z",
                        "2025-01-02T03:04:05+0200"}) {
    EXPECT_FALSE(DecodeJson<MarketplaceVersion>(R"({"release_date":")" + t + R"("})")) << t;
  }
}

TEST(DecodeTest, RawCommandsKeepTheirLiterals) {
  auto e =
      DecodeJson<MacroExecution>(R"({"commands":[{"n":1.50,"s":"\u00e9\n","big":18446744073709551615}, null, [true]],)"
                                 R"("assets":[{"id":3}],"subroutines":{"9":[{"a":1}],"9":[{"b":2}],"2":[]}})");
  ASSERT_TRUE(e) << e.error().What();
  ASSERT_EQ(e->Commands.size(), 3u);
  EXPECT_EQ(e->Commands[0].Text, "{\"n\":1.50,\"s\":\"\xc3\xa9\\n\",\"big\":18446744073709551615}");
  EXPECT_EQ(e->Commands[1].Text, "null");
  EXPECT_EQ(e->Commands[2].Text, "[true]");
  EXPECT_EQ(e->Assets.at(0).Text, R"({"id":3})");
  // A repeated key keeps its first place and its last value.
  ASSERT_EQ(e->Subroutines.size(), 2u);
  EXPECT_EQ(e->Subroutines[0].first, "9");
  EXPECT_EQ(e->Subroutines[0].second.at(0).Text, R"({"b":2})");
  EXPECT_EQ(e->Subroutines[1].first, "2");
}

TEST(DecodeTest, RoundTripsTheWrittenForm) {
  MarketplaceItem item;
  item.ID = 5;
  item.Tags.Tags = {"a", "b"};
  item.CategoryID = 3;
  item.CurrentVersionData = MarketplaceVersion{1, 5, 2, "c", "d", "2025-01-02T03:04:05Z", true, "old"};
  item.UserVersionNumber = 2;
  auto back = DecodeJson<MarketplaceItem>(EncodeJson(item));
  ASSERT_TRUE(back) << back.error().What();
  EXPECT_EQ(*back, item);
}

}  // namespace
}  // namespace dto
