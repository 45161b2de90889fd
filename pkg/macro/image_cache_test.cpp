#include "pkg/macro/image_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/assets_test_util.h"

namespace macro {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace macro::testing;

TEST(ImageCacheTest, KeepsTheFirstImageStoredAndReleasesOnClear) {
  auto records = std::make_shared<RecordingWriter>();
  ImageCache cache(internal::utils::Logger({records}, internal::utils::Level::kTrace));
  EXPECT_FALSE(cache.Lookup("1"));

  cv::Mat first(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat second(2, 3, CV_8UC3, cv::Scalar(4, 5, 6));
  EXPECT_EQ(cache.Store("1", first).data, first.data);
  // A second decode of the same asset gives way to the image already shared.
  EXPECT_EQ(cache.Store("1", second).data, first.data);
  EXPECT_EQ(cache.Lookup("1")->data, first.data);
  EXPECT_EQ(first.u->refcount, 2);

  EXPECT_EQ(cache.Clear(), 1u);
  EXPECT_EQ(first.u->refcount, 1);  // only the caller's reference is left
  EXPECT_FALSE(cache.Lookup("1"));
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_THAT(records->Lines(), Contains("trace Closed image matrix assetID=1"));
  EXPECT_THAT(records->Lines(), Contains("debug Image cache cleared clearedItems=1"));
}

class GetImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AssetsDownloaderOptions options;
    options.logger = internal::utils::Logger({records_}, internal::utils::Level::kTrace);
    auto made = NewAssetsDownloader(buffer_, options);
    ASSERT_TRUE(made) << made.error().What();
    downloader_ = *made;
  }

  std::string Folder() const { return roaming_.path() + "/ostlefold/macro_images"; }

  void WritePng(const std::string& name, const cv::Mat& image) {
    ASSERT_TRUE(cv::imwrite(Folder() + "/" + name + ".png", image));
    std::filesystem::rename(Folder() + "/" + name + ".png", Folder() + "/" + name);
  }

  TempFolder roaming_;
  ScopedEnv appdata_{"APPDATA", roaming_.path().c_str()};
  std::shared_ptr<QueuedLogBuffer> buffer_ = NewQueuedLogBuffer(1000);
  std::shared_ptr<RecordingWriter> records_ = std::make_shared<RecordingWriter>();
  std::shared_ptr<AssetsDownloader> downloader_;
};

TEST_F(GetImageTest, DecodesOnceAsColourAndSharesTheImage) {
  WritePng("15", cv::Mat(4, 5, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
  auto first = downloader_->GetImage("15");
  ASSERT_TRUE(first) << first.error().What();
  EXPECT_EQ(first->channels(), 3);
  EXPECT_EQ(first->cols, 5);
  EXPECT_EQ(first->rows, 4);
  auto second = downloader_->GetImage("15");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data, first->data);
  EXPECT_THAT(records_->Lines(), Contains(HasSubstr("debug Image found in cache")));

  // Close drops the cache's reference; the next run's lookup reads the disk.
  ASSERT_TRUE(downloader_->Close());
  EXPECT_EQ(first->u->refcount, 2);  // `first` and `second`
  auto again = downloader_->GetImage("15");
  ASSERT_TRUE(again);
  EXPECT_NE(again->data, first->data);
}

TEST_F(GetImageTest, MissingOrUndecodableFilesFailAndAreTriedAgain) {
  auto missing = downloader_->GetImage("99");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "failed to read image from path: " + Folder() + "/99");

  WriteFile(Folder() + "/98", "not an image");
  auto garbage = downloader_->GetImage("98");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().What(), "failed to read image from path: " + Folder() + "/98");

  WritePng("99", cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 0)));
  EXPECT_TRUE(downloader_->GetImage("99"));
}

TEST_F(GetImageTest, RefusesIdentifiersThatAreNotDecimal) {
  // Each name is a readable image, so a refusal cannot come from the disk.
  std::filesystem::create_directories(Folder() + "/sub");
  for (const char* name : {"abc", "1.5", "sub/1", "+3", " 3"}) {
    WritePng(name, cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 0)));
  }
  const std::vector<std::string> ids = {"",    ".",   "..", "..\\x", "../x", "/etc/passwd", "sub/1",
                                        "abc", "1.5", "+3", " 3",    "-",    "3 "};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    auto image = downloader_->GetImage(id);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().What(), "failed to read image from path: " + Folder() + "/" + id);
  }
  EXPECT_THAT(UserLines(*buffer_), Not(Contains(HasSubstr("Generated asset path"))));
}

}  // namespace
}  // namespace macro
