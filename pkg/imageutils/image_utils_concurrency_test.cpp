/*
 * Runs several threads at once against one InstanceOnce and one ImageUtils. The threads only
 * record what they got, in atomics or in a slot of their own, and the main thread checks the
 * results after the inner scope has joined them.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/utils/test_util.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/instance_once.h"
#include "pkg/imageutils/test_images.h"

// OpenCV's codec set-up trips a lock-order report inside GDAL; tests/tsan.supp
// (passed by `make test`) suppresses it.

namespace imageutils {
namespace {

using internal::utils::testing::TempDir;

constexpr int kThreads = 6;

TEST(InstanceOnceConcurrencyTest, ConcurrentFirstCallersShareOneConstruction) {
  TempDir tmp;
  InstanceOnce<ImageUtils> once;
  std::atomic<int> runs = 0;
  // Sized before the threads start: each writes only its own element, so the vector needs no lock.
  std::vector<ImageUtils*> got(kThreads, nullptr);
  {
    // jthread joins in its destructor, so the closing brace of this scope waits for every thread
    // before the results are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        auto instance = once.Get([&] {
          runs++;
          return ImageUtils::New(tmp.path(), 1, true);
        });
        if (instance) got[i] = *instance;
      });
    }
  }
  EXPECT_EQ(runs.load(), 1);
  ASSERT_NE(got[0], nullptr);
  for (ImageUtils* instance : got) EXPECT_EQ(instance, got[0]);
  delete got[0];  // the holder never frees it; this one is the test's own
}

// One instance serves every device run at once.
TEST(ImageUtilsConcurrencyTest, SharedInstanceMatchesAndSavesInParallel) {
  TempDir tmp;
  auto made = ImageUtils::New(tmp.path(), 1, true);
  ASSERT_TRUE(made.has_value());
  ImageUtils& utils = **made;
  const cv::Mat screen = testing::Noise(240, 160);
  const std::string png = testing::EncodePng(screen);
  // The template is cut at (70, 50), the one position the threads expect back as Min.
  const cv::Mat templ = screen(cv::Rect(70, 50, 30, 20)).clone();

  std::vector<std::string> paths(kThreads);
  std::atomic<int> good = 0;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        auto found = utils.MatchTemplateFromBytes(png, templ, 0.8f);
        if (found && found->Matches.size() == 1 && found->Matches[0].Min == types::Point{70, 50}) good++;
        auto saved = utils.SaveMatTemp(templ);
        if (saved) paths[i] = *saved;
      });
    }
  }
  EXPECT_EQ(good.load(), kThreads);
  const std::set<std::string> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
  // A failed save leaves its slot empty. One such slot still counts as a distinct value and would
  // pass the size check alone.
  EXPECT_FALSE(distinct.contains(""));
}

}  // namespace
}  // namespace imageutils
