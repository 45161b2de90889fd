#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/assets_test_util.h"
#include "pkg/macro/image_cache.h"
#include "tests/fakes/http_server.h"

namespace macro {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using namespace macro::testing;

class AssetsConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fakes::HttpServer::Start();
    ASSERT_TRUE(started) << started.error().What();
    server_ = std::move(*started);
  }

  // A downloader of its own run, as each device of a group run has.
  std::shared_ptr<AssetsDownloader> Make() {
    AssetsDownloaderOptions options;
    options.retry_delay = milliseconds(5);
    options.logger = internal::utils::Logger();
    auto made = NewAssetsDownloader(NewQueuedLogBuffer(100), options);
    EXPECT_TRUE(made) << made.error().What();
    return made ? *made : nullptr;
  }

  std::string Folder() const { return roaming_.path() + "/ostlefold/macro_images"; }

  TempFolder roaming_;
  ScopedEnv appdata_{"APPDATA", roaming_.path().c_str()};
  std::unique_ptr<fakes::HttpServer> server_;
};

TEST_F(AssetsConcurrencyTest, RunsDownloadingOneAssetAtOnceFetchItOnceAndNeverCorruptIt) {
  const std::string body(64 * 1024, 'q');
  // Slow enough that every run reaches the asset while the first still writes.
  server_->SlowBody("/a.png", milliseconds(10), body, 4096);
  for (const std::string& hash : std::vector<std::string>{Md5(body), ""}) {
    SCOPED_TRACE(hash.empty() ? "no hash" : "hash");
    std::filesystem::remove(Folder() + "/7");
    size_t before = server_->RequestCount();
    constexpr int kRuns = 4;
    std::vector<std::shared_ptr<AssetsDownloader>> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back(Make());
    std::vector<base::Status> results(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
      threads.emplace_back([&, i] { results[i] = runs[i]->DownloadAssets({{7, "a", server_->Url("/a.png"), hash}}); });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(r) << r.error().What();
    EXPECT_EQ(server_->RequestCount() - before, 1u);
    EXPECT_EQ(ReadFile(Folder() + "/7"), body);
    EXPECT_THAT(ListDir(Folder()), ElementsAre("7"));
  }
}

// Commands of one run that ask for a template at once race to decode it;
// they all end up with the one image the cache keeps. (The decoding itself
// is OpenCV's; the race is the cache's.)
TEST(ImageCacheConcurrencyTest, CommandsOfOneRunShareOneDecodedImage) {
  ImageCache cache{internal::utils::Logger()};
  constexpr int kCommands = 8;
  std::vector<cv::Mat> images(kCommands);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCommands; ++i) {
    threads.emplace_back([&, i] {
      std::optional<cv::Mat> cached = cache.Lookup("15");
      images[i] = cached ? *cached : cache.Store("15", cv::Mat(8, 8, CV_8UC3, cv::Scalar(i, i, i)));
    });
  }
  for (auto& t : threads) t.join();
  for (const cv::Mat& image : images) EXPECT_EQ(image.data, images.front().data);
  std::thread clearing([&] { EXPECT_EQ(cache.Clear(), 1u); });
  std::thread reading([&] { static_cast<void>(cache.Lookup("15")); });
  clearing.join();
  reading.join();
  EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace
}  // namespace macro
