// The score map in parts: the same map as one OpenCV call (within 1e-5, and
// bit for bit on 8-bit images) and the same accepted cells, whatever the
// split; stops between parts; faults on a worker handed back to the caller.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <fmt/format.h>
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
using testing::Noise;
using testing::WithChannels;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Smooth noise with the template planted once: the score map has broad hills
// (many cells above a threshold, clustered) and one perfect peak.
struct Scene {
  // Same channel count and depth as templ, since matchTemplate refuses a pair of different types.
  cv::Mat source;
  // A separate copy of the planted area, so later changes to source don't reach it.
  cv::Mat templ;
};

// Cuts the template from the finished source, after blur and channel change, so one cell of the
// map is an exact hit. For a flat template the score would be undefined; the noise gives it
// variance.
Scene MakeScene(cv::Size source_size, cv::Size templ_size, int channels, uint64_t seed) {
  cv::Mat bgr = Noise(source_size.width, source_size.height, CV_8UC3, seed);
  // An empty kernel size makes OpenCV derive the kernel from the sigma of 3. The blur correlates
  // neighbouring pixels, which is what spreads a hit over a cluster of cells.
  cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 3);
  // A third of the spare width and half of the spare height: 1280x720 with a 120x60 template gives
  // (386, 330). A template as large as the image lands at (0, 0), so the rectangle stays inside
  // the source.
  const cv::Rect at((source_size.width - templ_size.width) / 3, (source_size.height - templ_size.height) / 2,
                    templ_size.width, templ_size.height);
  Scene scene;
  scene.source = WithChannels(bgr, channels);
  scene.templ = scene.source(at).clone();
  return scene;
}

// The reference every split is held against: the whole map from one matchTemplate call, with no
// pool and no padding.
cv::Mat SingleCall(const cv::Mat& source, const cv::Mat& templ) {
  cv::Mat scores;
  cv::matchTemplate(source, templ, scores, cv::TM_CCOEFF_NORMED);
  return scores;
}

// Largest absolute difference between two single-channel maps. Both must have the same size,
// because absdiff throws otherwise; callers check that first.
double MaxDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  double max = 0;
  cv::minMaxLoc(diff, nullptr, &max);
  return max;
}

TEST(MatchScoresTest, JoinedMapEqualsTheSingleCall) {
  // The part counts go to MatchScores as they are, and SplitScores clamps them: the BGRA case has
  // 3x3 tiles, so asking for 64 parts gives 9.
  struct Case {
    std::string label;
    cv::Size source;
    cv::Size templ;
    int type;
    std::vector<int> parts;
  } cases[] = {
      {"screenshot, BGR, 3x3 tiles", {1280, 720}, {120, 60}, CV_8UC3, {2, 3, 4, 8, 9}},
      {"screenshot, the short last row joined above", {1280, 720}, {120, 60}, CV_8UC3, {6, 7}},
      {"grey, 3x2 tiles", {640, 360}, {20, 20}, CV_8UC1, {2, 3, 4, 5, 6}},
      {"BGRA", {600, 500}, {31, 23}, CV_8UC4, {2, 3, 4, 64}},
      {"odd sizes", {517, 389}, {13, 21}, CV_8UC3, {2, 3, 5, 7}},
      {"a last band one score row high", {500, 257}, {20, 20}, CV_8UC3, {2, 3, 6}},
      {"one-row template, three bands", {300, 600}, {40, 1}, CV_8UC1, {2, 3}},
      {"one-column template", {600, 300}, {1, 30}, CV_8UC3, {2, 3}},
      {"template as large as the image", {64, 48}, {64, 48}, CV_8UC3, {1, 4}},
      {"template as tall as the image", {700, 40}, {30, 40}, CV_8UC4, {3}},
      {"small image, one tile", {160, 120}, {40, 40}, CV_8UC3, {8}},
      {"32-bit float", {640, 360}, {20, 20}, CV_32FC3, {2, 6}},
  };
  // Three workers and the calling thread, so up to four parts are matched at once.
  MatchPool pool(3);
  for (const auto& c : cases) {
    const int channels = CV_MAT_CN(c.type);
    Scene scene = MakeScene(c.source, c.templ, channels, 5);
    // Source and template are scaled alike to 0..1, which keeps their types equal.
    if (CV_MAT_DEPTH(c.type) == CV_32F) {
      scene.source.convertTo(scene.source, c.type, 1 / 255.0);
      scene.templ.convertTo(scene.templ, c.type, 1 / 255.0);
    }
    const cv::Mat want = SingleCall(scene.source, scene.templ);
    for (int parts : c.parts) {
      const std::string label = fmt::format("{}, {} parts", c.label, parts);
      // Calls MatchScores directly, so the split doesn't depend on the machine's cores. In the
      // 500x257 case with two parts, the second covers one score row: its window is 256 rows high
      // (block 237 + template 20 - 1), 20 from the source and 236 of zeros, and the cells past the
      // map are dropped.
      auto got = MatchScores(base::Context::Background(), scene.source, scene.templ, parts, pool);
      ASSERT_TRUE(got) << label << ": " << got.error().What();
      ASSERT_EQ(got->size(), want.size()) << label;
      ASSERT_EQ(got->type(), CV_32F) << label;
      const double difference = MaxDifference(*got, want);
      EXPECT_LE(difference, 1e-5) << label;
      // OpenCV's own tiles, recomputed on their own rows: the same floats.
      if (CV_MAT_DEPTH(c.type) == CV_8U) {
        EXPECT_EQ(difference, 0) << label;
      }
      for (float threshold : {0.5f, 0.9f, 0.99f}) {
        const MatchResult joined = ScanScores(*got, scene.templ.size(), threshold);
        const MatchResult single = ScanScores(want, scene.templ.size(), threshold);
        EXPECT_EQ(joined.Matches, single.Matches) << label << " at " << threshold;
        // Must stop here on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(joined.Scores.size(), single.Scores.size()) << label;
        for (size_t i = 0; i < joined.Scores.size(); i++) EXPECT_NEAR(joined.Scores[i], single.Scores[i], 1e-5);
        EXPECT_NEAR(joined.MaxScore, single.MaxScore, 1e-5) << label;
      }
    }
  }
}

// Compares the exact rectangles in order. For 1280x720 and 120x60, the block width is 540; 540 +
// 119 = 659 grows to a transform of 675, giving tiles 675 - 120 + 1 = 556 wide. The height goes
// 270, 329, 360, 301. That makes 3x3 tiles, so 99 parts clamp to 9. A template wider than the
// source leaves no cells and an empty list.
TEST(SplitScoresTest, WholeTilesInScanOrderCoveringTheMapOnce) {
  struct Case {
    cv::Size source;
    cv::Size templ;
    int parts;
    std::vector<cv::Rect> want;
  } cases[] = {
      // 1161 x 661 score cells in tiles of 556 x 301.
      {{1280, 720}, {120, 60}, 1, {{0, 0, 1161, 661}}},
      {{1280, 720}, {120, 60}, 2, {{0, 0, 1161, 301}, {0, 301, 1161, 360}}},
      {{1280, 720}, {120, 60}, 3, {{0, 0, 1161, 301}, {0, 301, 1161, 301}, {0, 602, 1161, 59}}},
      {{1280, 720}, {120, 60}, 4, {{0, 0, 556, 301}, {556, 0, 605, 301}, {0, 301, 1161, 301}, {0, 602, 1161, 59}}},
      {{1280, 720},
       {120, 60},
       99,
       {{0, 0, 556, 301},
        {556, 0, 556, 301},
        {1112, 0, 49, 301},
        {0, 301, 556, 301},
        {556, 301, 556, 301},
        {1112, 301, 49, 301},
        {0, 602, 556, 59},
        {556, 602, 556, 59},
        {1112, 602, 49, 59}}},
      // Parts for every tile above the short last row (59 cells, under the
      // block of 270): its tiles without a part of their own join the tile
      // above.
      {{1280, 720},
       {120, 60},
       6,
       {{0, 0, 556, 301},
        {556, 0, 556, 301},
        {1112, 0, 49, 301},
        {0, 301, 556, 360},
        {556, 301, 556, 360},
        {1112, 301, 49, 360}}},
      {{1280, 720},
       {120, 60},
       8,
       {{0, 0, 556, 301},
        {556, 0, 556, 301},
        {1112, 0, 49, 301},
        {0, 301, 556, 301},
        {556, 301, 556, 301},
        {1112, 301, 49, 360},
        {0, 602, 556, 59},
        {556, 602, 556, 59}}},
      // 481 x 238 cells in tiles of 237: the last band one row high.
      {{500, 257}, {20, 20}, 2, {{0, 0, 481, 237}, {0, 237, 481, 1}}},
      {{160, 120}, {40, 40}, 8, {{0, 0, 121, 81}}},
      {{64, 48}, {64, 48}, 4, {{0, 0, 1, 1}}},
      {{64, 48}, {65, 48}, 4, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitScores(c.source, c.templ, c.parts), c.want) << c.source << " " << c.templ << " " << c.parts;
  }
}

// The smaller of workers and tiles, but at least 1. A 64x359 template on 640x360 leaves 577x2
// cells in two tiles, so eight workers still give two parts.
TEST(PartCountTest, NeverMoreThanTheWorkersOrTheTiles) {
  struct Case {
    cv::Size source;
    cv::Size templ;
    int workers;
    int want;
  } cases[] = {
      {{1280, 720}, {120, 60}, 1, 1},  {{1280, 720}, {120, 60}, 4, 4}, {{1280, 720}, {120, 60}, 8, 8},
      {{1280, 720}, {120, 60}, 64, 9}, {{640, 360}, {20, 20}, 64, 6},  {{160, 120}, {40, 40}, 8, 1},
      {{640, 360}, {640, 360}, 8, 1},  {{640, 360}, {64, 359}, 8, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PartCount(c.source, c.templ, c.workers), c.want)
        << c.source << " " << c.templ << " " << c.workers << " workers";
  }
  // Zero workers stands for the machine's cores, so the expected value varies with the machine, up
  // to the nine tiles.
  EXPECT_EQ(PartCount({1280, 720}, {120, 60}, 0), std::min(MachineCores(), 9));
}

TEST(MatchScoresTest, SharedPoolAndWholeSearchGiveTheSameMatches) {
  auto made = ImageUtils::New(TempDir().path(), 1, true);
  ASSERT_TRUE(made);
  // The instance stays owned by made, which has to outlive this reference.
  ImageUtils& utils = **made;
  // A BGRA screenshot against a BGR template: the channel step, then bands.
  const Scene scene = MakeScene({800, 450}, {48, 24}, 4, 9);
  cv::Mat templ_bgr;
  cv::cvtColor(scene.templ, templ_bgr, cv::COLOR_BGRA2BGR);
  cv::Mat source_bgr;
  cv::cvtColor(scene.source, source_bgr, cv::COLOR_BGRA2BGR);
  // The expected matches come from a source converted beforehand, so the search's own channel step
  // is checked as well.
  const MatchResult want = ScanScores(SingleCall(source_bgr, templ_bgr), templ_bgr.size(), 0.9f);
  // Without a match here the comparisons below could pass on empty lists.
  ASSERT_FALSE(want.Matches.empty());

  ::testing::internal::CaptureStderr();
  // The map has 753x427 cells in 4x2 tiles, so 8 is the largest useful count.
  for (int workers : {1, 2, 4, 8, 0}) {
    utils.SetMatchWorkers(workers);
    auto got = utils.MatchTemplate(scene.source, templ_bgr, 0.9f);
    ASSERT_TRUE(got) << workers;
    EXPECT_EQ(got->Matches, want.Matches) << workers << " workers";
    EXPECT_NEAR(got->MaxScore, want.MaxScore, 1e-5);
  }
  (void)::testing::internal::GetCapturedStderr();
}

TEST(MatchPoolTest, StopsBetweenTasks) {
  // No workers: the caller runs the tasks one after another, in order.
  MatchPool pool(0);
  // The task below cancels this same context, which Run reads again before each task.
  base::Context ctx = base::Context().WithCancel();
  std::vector<int> ran;
  // Tasks 2 to 5 are still claimed and counted, only not run; otherwise Run would wait forever for
  // its count of six. The plain vector is enough because one thread does everything.
  pool.Run(ctx, 6, [&](int i) {
    ran.push_back(i);
    if (i == 1) ctx.Cancel();  // a stop arriving while band 1 is matched
  });
  EXPECT_THAT(ran, ElementsAre(0, 1));
}

TEST(MatchPoolTest, EveryTaskOnceAndTheFirstFaultHandedBack) {
  MatchPool pool(3);
  // Atomic, since workers and the caller increment at the same time.
  std::vector<std::atomic<int>> runs(40);
  pool.Run(base::Context::Background(), 40, [&](int i) { runs[i]++; });
  for (const auto& n : runs) EXPECT_EQ(n.load(), 1);

  EXPECT_THROW(pool.Run(base::Context::Background(), 8,
                        [&](int i) {
                          // Task 0 is handed out first, to whichever thread claims it. Run
                          // rethrows on the calling thread, and only after all eight tasks are
                          // counted.
                          if (i == 0) throw std::runtime_error("band fault");
                        }),
               std::runtime_error);
  // The pool stays usable after a fault.
  std::atomic<int> after = 0;
  // The failed flag belongs to the job of one Run, and Work catches the exception before it can
  // end a worker thread.
  pool.Run(base::Context::Background(), 5, [&](int) { after++; });
  EXPECT_EQ(after.load(), 5);
}

TEST(MatchScoresTest, StoppedContextGivesItsErrorAndNoScan) {
  MatchPool pool(2);
  const Scene scene = MakeScene({320, 240}, {32, 24}, 3, 2);
  base::Context ctx = base::Context().WithCancel();
  ctx.Cancel();
  // One part would take the single call and four the pool, yet both return at the first context
  // check, before anything is split.
  for (int bands : {1, 4}) {
    auto got = MatchScores(ctx, scene.source, scene.templ, bands, pool);
    ASSERT_FALSE(got) << bands;
    EXPECT_EQ(got.error().What(), "context canceled");
  }

  auto made = ImageUtils::New(TempDir().path(), 1, true);
  ASSERT_TRUE(made);
  ::testing::internal::CaptureStderr();
  auto matched = (*made)->MatchTemplate(ctx, scene.source, scene.templ, 0.8f);
  (void)::testing::internal::GetCapturedStderr();
  // Asserted only after the stderr capture has ended, because a failing ASSERT returns from the
  // test at once.
  ASSERT_FALSE(matched);
  EXPECT_EQ(matched.error().What(), "context canceled");
  // A timeout of zero has expired by the time it is checked; the different text tells a deadline
  // from a cancel.
  auto timed_out = (*made)->MatchTemplateFromBytes(base::Context().WithTimeout(std::chrono::nanoseconds(0)),
                                                   testing::EncodePng(scene.source), scene.templ, 0.8f);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().What(), "context deadline exceeded");
}

TEST(MatchScoresTest, FaultOnAWorkerIsRecoveredAsNoMatch) {
  // Five channels pass the channel step and fail OpenCV's own check, here
  // inside parts on the shared workers.
  cv::Mat source(400, 600, CV_8UC(5));
  cv::randu(source, 0, 255);
  // Equal channel counts skip the conversion, so the five channels reach matchTemplate unchanged.
  const cv::Mat templ = source(cv::Rect(20, 20, 16, 16)).clone();
  // Makes sure the fault arises in the pool: 585x385 cells in 3x2 tiles give four parts for four
  // workers.
  ASSERT_GT(PartCount(source.size(), templ.size(), 4), 1);
  auto made = ImageUtils::New(TempDir().path(), 1, true);
  ASSERT_TRUE(made);
  (*made)->SetMatchWorkers(4);
  ::testing::internal::CaptureStderr();
  auto got = (*made)->MatchTemplate(source, templ, 0.8f);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // A recovered fault counts as a successful search without matches; only the stderr text shows
  // that it happened.
  ASSERT_TRUE(got);
  EXPECT_THAT(got->Matches, IsEmpty());
  EXPECT_THAT(err, HasSubstr("Recovered from panic in MatchTemplate: OpenCV("));
}

}  // namespace
}  // namespace imageutils
