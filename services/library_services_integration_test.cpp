// The image library and the marketplace against the local stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "base/testing/env.h"
#include "services/marketplace_service.h"
#include "services/standin_rig.h"
#include "services/user_image_service.h"

namespace services {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using Json = dto::Json;

class UserImageServiceTest : public ::testing::Test {
 protected:
  UserImageServiceTest() : service_(Options()) { service_.SetContext(rig_.ui()); }

  UserImageServiceOptions Options() {
    UserImageServiceOptions o;
    o.client = [this] { return rig_.client(); };
    o.logger = [this] { return rig_.log().Logger(); };
    o.was_selected = [this](const std::string& path) { return picked_.contains(path); };
    o.select_image = [this]() -> base::Result<std::string> {
      if (next_pick_.empty()) return base::Fail("the dialog was cancelled");
      picked_.insert(next_pick_);
      return next_pick_;
    };
    return o;
  }
  std::string WriteImage(const std::string& name) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << standin::testing::TinyPng();
    return path;
  }

  base::testing::TempDir dir_;
  testing::StandinRig rig_;
  std::set<std::string> picked_;
  std::string next_pick_;
  UserImageService service_;
};

TEST_F(UserImageServiceTest, UploadSendsTheFileUnderItsOwnNameAndTheCallersLibraryName) {
  const std::string path = WriteImage("button shot.png");
  picked_.insert(path);
  rig_.server().ClearRequests();
  auto uploaded = service_.UploadImageToLibrary({"Play button", path});
  ASSERT_TRUE(uploaded) << uploaded.error().What();
  EXPECT_EQ(uploaded->Name, "Play button");
  // The stand-in serves the file under the file part's name.
  EXPECT_THAT(uploaded->URL, EndsWith("/button%20shot.png"));
  auto posts = rig_.Seen("POST", "/api/users/images");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_THAT(posts[0].Header("Content-Type"), HasSubstr("multipart/form-data; boundary="));
  EXPECT_TRUE(rig_.log().Has("Uploading image to library"));
  EXPECT_TRUE(rig_.log().Has("Upload image to library response"));

  auto listed = service_.ListUserImages({"Play", 1, 10});
  ASSERT_TRUE(listed) << listed.error().What();
  ASSERT_EQ(listed->Rows.size(), 1u);
  auto got = service_.GetUserImageById(uploaded->ID);
  ASSERT_TRUE(got) << got.error().What();
  EXPECT_EQ(got->Name, "Play button");
}

TEST_F(UserImageServiceTest, UploadRefusesPathsThePickerDidNotHandOutAndMissingFiles) {
  const std::string stray = WriteImage("stray.png");
  const std::string gone = dir_.path() + "/gone.png";
  picked_.insert(gone);
  struct Case {
    const char* name;
    std::string path;
    std::string text;
  } cases[] = {
      {"not picked", stray, kImageNotPicked},
      {"not picked, elsewhere", "/etc/passwd", kImageNotPicked},
      {"picked but missing", gone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.server().ClearRequests();
    auto refused = service_.UploadImageToLibrary({"x", c.path});
    ASSERT_FALSE(refused);
    if (!c.text.empty()) {
      EXPECT_EQ(refused.error().What(), c.text);
    }
    EXPECT_TRUE(rig_.server().Requests().empty());
  }
  EXPECT_TRUE(rig_.log().Has("Failed to open image file"));
}

TEST_F(UserImageServiceTest, SelectAndUploadUsesTheFileName) {
  EXPECT_EQ(service_.SelectImageAndUploadToLibrary().error().What(), "the dialog was cancelled");
  next_pick_ = WriteImage("coin.png");
  auto uploaded = service_.SelectImageAndUploadToLibrary();
  ASSERT_TRUE(uploaded) << uploaded.error().What();
  EXPECT_EQ(uploaded->Name, "coin.png");
}

TEST_F(UserImageServiceTest, DeleteSucceedsOnlyOn204) {
  const std::string path = WriteImage("a.png");
  picked_.insert(path);
  auto uploaded = service_.UploadImageToLibrary({"A", path});
  ASSERT_TRUE(uploaded) << uploaded.error().What();
  rig_.server().AddFault({"DELETE", "/api/users/images/[0-9]+", 200, R"({"ok":true})", {}, false, false, 1});
  auto refused = service_.DeleteUserImageById(uploaded->ID);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().What(), R"({"ok":true})");
  EXPECT_TRUE(service_.DeleteUserImageById(uploaded->ID));
  EXPECT_FALSE(service_.GetUserImageById(uploaded->ID));
}

TEST(BaseNameTest, BothSeparators) {
  EXPECT_EQ(BaseName("/home/a/b.png"), "b.png");
  EXPECT_EQ(BaseName("C:\\Users\\a\\b.png"), "b.png");
  EXPECT_EQ(BaseName("b.png"), "b.png");
}

class MarketplaceServiceTest : public ::testing::Test {
 protected:
  MarketplaceServiceTest() : service_(Options()) {}
  MarketplaceServiceOptions Options() {
    MarketplaceServiceOptions o;
    o.client = [this] { return rig_.client(); };
    o.logger = rig_.log().Logger();
    return o;
  }
  testing::StandinRig rig_;
  MarketplaceService service_;
};

TEST_F(MarketplaceServiceTest, PublishListDownloadAndTheirLogLines) {
  auto macro = rig_.harness().Api("POST", "/api/macros/",
                                  Json{{"name", "Daily"}, {"description", "d"}, {"target_device", "mobile"}},
                                  rig_.account().access_token);
  ASSERT_EQ(macro.status, 201) << macro.body;
  const uint32_t macro_id = macro.json["id"].get<uint32_t>();

  dto::PublishMacroDTO publish;
  publish.MacroID = macro_id;
  publish.Name = "Daily";
  publish.Description = "farms";
  publish.ChangeLog = "first";
  auto item = service_.PublishMacro(publish);
  ASSERT_TRUE(item) << item.error().What();
  EXPECT_TRUE(rig_.log().Has("Macro published to marketplace"));
  // Empty tags still travel as an object.
  EXPECT_TRUE(dto::ToJson(*item)["tags"].is_object());

  dto::GetMarketplaceItemsDto filter;
  filter.Page = 1;
  filter.PageSize = 10;
  auto list = service_.ListMarketplaceItems(filter);
  ASSERT_TRUE(list) << list.error().What();
  ASSERT_FALSE(list->Rows.empty());
  auto detail = service_.GetMarketplaceItem(item->ID);
  ASSERT_TRUE(detail) << detail.error().What();

  dto::UpdatePublishedMacroDTO update;
  update.ListingID = item->ID;
  update.MacroID = macro_id;
  update.Name = "Daily 2";
  update.Description = "farms more";
  update.ChangeLog = "second";
  ASSERT_TRUE(service_.UpdatePublishedMacro(update));
  EXPECT_TRUE(rig_.log().Has("Marketplace item updated"));

  auto versions = service_.ListVersions(item->ID, {10, 1, ""});
  ASSERT_TRUE(versions) << versions.error().What();

  dto::DownloadMacroDTO download;
  download.ListingID = item->ID;
  auto downloaded = service_.DownloadMacro(download);
  if (downloaded) {
    EXPECT_TRUE(rig_.log().Has("Macro download operation completed"));
  } else {
    EXPECT_TRUE(rig_.log().Has("Error downloading macro"));
  }

  auto missing = service_.GetMarketplaceItem(999999);
  ASSERT_FALSE(missing);
  bool logged = false;
  for (const auto& record : rig_.log().WithMessage("Error getting marketplace item")) {
    logged = true;
    EXPECT_THAT(record.Line(), HasSubstr("id=999999"));
    EXPECT_THAT(record.Line(), HasSubstr("error="));
  }
  EXPECT_TRUE(logged);
  EXPECT_FALSE(service_.GetVersion(999999));
  EXPECT_TRUE(rig_.log().Has("Error getting version"));

  ASSERT_TRUE(service_.UnpublishMacro(item->ID));
  EXPECT_TRUE(rig_.log().Has("Macro unpublished from marketplace"));
  EXPECT_FALSE(service_.UnpublishMacro(item->ID));
  EXPECT_TRUE(rig_.log().Has("Error unpublishing macro"));
}

}  // namespace
}  // namespace services
