// Many runs searching at once share the one pool: every search gets its own
// matches, stops are honoured, nothing deadlocks. Images are built in
// memory (no decoding: see tests/tsan.supp).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "internal/utils/test_util.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/match_pool.h"
#include "pkg/imageutils/match_steps.h"
#include "pkg/imageutils/test_images.h"

namespace imageutils {
namespace {

using internal::utils::testing::TempDir;

constexpr int kRuns = 12;

TEST(MatchPoolConcurrencyTest, ManyRunsShareThePoolWithoutDeadlock) {
  // Fewer workers than searches, so that searches queue behind each other.
  MatchPool pool(3);
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> runs;
    for (int run = 0; run < kRuns; run++) {
      runs.emplace_back([&, run] {
        for (int round = 0; round < 20; round++) {
          const int count = 1 + (run + round) % 9;
          std::vector<std::atomic<int>> done(static_cast<size_t>(count));
          pool.Run(base::Context::Background(), count, [&](int i) { done[static_cast<size_t>(i)]++; });
          for (const auto& d : done) {
            if (d.load() != 1) wrong++;
          }
        }
      });
    }
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MatchPoolConcurrencyTest, ConcurrentSearchesOnTheSharedPoolAndStops) {
  TempDir tmp;
  auto made = ImageUtils::New(tmp.path(), 1, true);
  ASSERT_TRUE(made);
  const ImageUtils& utils = **made;

  // A screenshot-sized scene per run, its own crop as the template.
  struct Scene {
    cv::Mat source;
    cv::Mat templ;
    types::Point at;
  };
  std::vector<Scene> scenes;
  for (int run = 0; run < kRuns; run++) {
    Scene scene;
    scene.source = testing::Noise(640, 360, CV_8UC3, static_cast<uint64_t>(100 + run));
    scene.at = types::Point{37 + 13 * run, 20 + 9 * run};
    scene.templ = scene.source(cv::Rect(static_cast<int>(scene.at.X), static_cast<int>(scene.at.Y), 60, 30)).clone();
    ASSERT_GT(PartCount(scene.source.size(), scene.templ.size(), 0), MachineCores() > 1 ? 1 : 0);
    scenes.push_back(std::move(scene));
  }

  std::atomic<int> found = 0;
  std::atomic<int> stopped = 0;
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> runs;
    for (int run = 0; run < kRuns; run++) {
      runs.emplace_back([&, run] {
        const Scene& scene = scenes[static_cast<size_t>(run)];
        for (int round = 0; round < 3; round++) {
          // Every third search is stopped from another thread while it runs.
          base::Context ctx = base::Context().WithCancel();
          std::jthread stopper;
          if ((run + round) % 3 == 0) stopper = std::jthread([ctx] { ctx.Cancel(); });
          auto got = utils.MatchTemplate(ctx, scene.source, scene.templ, 0.9f);
          if (!got) {
            if (got.error().What() == "context canceled") {
              stopped++;
            } else {
              wrong++;
            }
            continue;
          }
          if (got->Matches.size() == 1 && got->Matches[0].Min == scene.at) {
            found++;
          } else {
            wrong++;
          }
        }
      });
    }
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(found.load() + stopped.load(), kRuns * 3);
  EXPECT_GE(found.load(), kRuns * 2);  // the searches nobody stopped
}

}  // namespace
}  // namespace imageutils
