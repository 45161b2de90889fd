/*
 * Checks the template search from its public calls down to the named steps, using generated images
 * whose right answer is known from where a crop was cut. Most tests go through the fixture's
 * Match, so thresholds, validation, depth and channel conversion, tiling and the final scan run
 * together as a caller meets them. Where exact scores matter, a bare cv::matchTemplate call
 * supplies the expected map. The remaining tests pin the error texts, the recovery from an OpenCV
 * fault, and the entry points that take encoded bytes or a template path.
 */
#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "internal/utils/test_util.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/match_steps.h"
#include "pkg/imageutils/test_images.h"

namespace imageutils {
namespace {

using internal::utils::testing::TempDir;
using testing::EncodePng;
using testing::Noise;
using testing::SamePixels;
using testing::WithChannels;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Takes a corner and a size but stores two corners, the second exclusive: Rect(123, 77, 40, 30)
// holds (123, 77) and (163, 107).
types::Rectangle Rect(int64_t x, int64_t y, int64_t w, int64_t h) { return {{x, y}, {x + w, y + h}}; }

class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use utils_
    // without a null check.
    auto made = ImageUtils::New(tmp_.path(), 1, true);
    ASSERT_TRUE(made.has_value());
    utils_ = std::move(*made);
  }

  base::Result<MatchResult> Match(const cv::Mat& source, const cv::Mat& templ, float threshold) {
    // The overload without a context runs under the background context, so no test here covers a
    // search that is stopped midway.
    return utils_->MatchTemplate(source, templ, threshold);
  }

  // Declared before utils_ and so destroyed after it: the directory outlives the object that was
  // created on its path.
  TempDir tmp_;
  std::unique_ptr<ImageUtils> utils_;
};

TEST_F(MatchTest, NoiseCropMatchesOnlyWhereItWasCut) {
  const cv::Mat source = Noise(300, 200);
  // Noise hardly correlates with itself once shifted, even by one pixel, so exactly one cell
  // passes. A smooth image would give a cluster instead.
  const cv::Mat templ = source(cv::Rect(123, 77, 40, 30)).clone();
  const cv::Mat source_before = source.clone();
  const cv::Mat templ_before = templ.clone();

  auto got = Match(source, templ, 0.8f);
  ASSERT_TRUE(got.has_value()) << got.error().What();
  EXPECT_THAT(got->Matches, ElementsAre(Rect(123, 77, 40, 30)));
  ASSERT_EQ(got->Scores.size(), 1u);
  // The score comes from float transforms, so a perfect match is only near 1. The maximum on the
  // next line must be the very same float and is compared exactly.
  EXPECT_NEAR(got->Scores[0], 1.0f, 1e-4);
  EXPECT_EQ(got->MaxScore, got->Scores[0]);
  // The matcher works on the caller's pixels without copying them, so a write in any step would
  // show up here.
  EXPECT_TRUE(SamePixels(source, source_before));
  EXPECT_TRUE(SamePixels(templ, templ_before));
}

// Every pairing of 1, 3 and 4 channels: the one with more channels is
// brought down to the other's count and the crop is still found.
TEST_F(MatchTest, ChannelCombinations) {
  const cv::Mat bgr = Noise(160, 120);
  const cv::Rect where(50, 40, 32, 24);
  for (int source_channels : {1, 3, 4}) {
    for (int templ_channels : {1, 3, 4}) {
      const cv::Mat source = WithChannels(bgr, source_channels);
      // Both sides derive from the same BGR pixels, so after conversion the crop still equals its
      // place in the source. With 4/1, for instance, the source goes from BGRA to grey and meets a
      // template that is grey already.
      const cv::Mat templ = WithChannels(bgr(where).clone(), templ_channels);
      const std::string label = std::to_string(source_channels) + "/" + std::to_string(templ_channels);

      auto normalized = normalizeImageChannels(source, templ);
      ASSERT_TRUE(normalized.has_value()) << label;
      const int want = std::min(source_channels, templ_channels);
      EXPECT_EQ(normalized->first.channels(), want) << label;
      EXPECT_EQ(normalized->second.channels(), want) << label;
      EXPECT_EQ(source.channels(), source_channels) << label << ": arguments are left as they are";
      EXPECT_EQ(templ.channels(), templ_channels) << label;

      auto got = Match(source, templ, 0.95f);
      ASSERT_TRUE(got.has_value()) << label << ": " << got.error().What();
      EXPECT_THAT(got->Matches, ElementsAre(Rect(50, 40, 32, 24))) << label;
    }
  }
}

// The search reads the caller's images where they are, crops (views into
// a larger image) included: whatever the channel pairing, the layout and the
// worker count, the cells and scores are those of one OpenCV call on
// continuous copies brought to one channel count, and the images stay as
// they were.
TEST_F(MatchTest, ViewsAndCopiesScoreAlike) {
  cv::Mat screen = Noise(700, 400, CV_8UC3, 21);
  cv::GaussianBlur(screen, screen, cv::Size(0, 0), 3);
  const cv::Rect area(30, 20, 640, 360);  // 3 x 2 of the matcher's tiles
  // Given in the coordinates of the area, not of the screen. With a 20x20 template the score map
  // is 621x341 cells and a tile is 256 - 20 + 1 = 237 cells wide and high, which gives the 3 x 2
  // tiles.
  const cv::Rect object(200, 150, 20, 20);
  constexpr float kThreshold = 0.5f;  // many cells, in clusters
  for (int source_channels : {1, 3, 4}) {
    for (int templ_channels : {1, 3, 4}) {
      for (bool views : {false, true}) {
        const cv::Mat source_image = WithChannels(screen, source_channels);
        const cv::Mat templ_image = WithChannels(screen(area), templ_channels);
        const cv::Mat source = views ? source_image(area) : source_image(area).clone();
        const cv::Mat templ = views ? templ_image(object) : templ_image(object).clone();
        // A 640-pixel crop of 700-pixel rows has gaps between its rows; this confirms that the
        // views branch really takes the cloning path in the matcher.
        ASSERT_EQ(source.isContinuous(), !views);
        const cv::Mat source_before = source.clone();
        const cv::Mat templ_before = templ.clone();

        // The expected result is built from continuous clones through the copying variant, so it
        // does not depend on the pixel sharing under test.
        auto normalized = normalizeImageChannels(source.clone(), templ.clone());
        ASSERT_TRUE(normalized.has_value());
        cv::Mat scores;
        cv::matchTemplate(normalized->first, normalized->second, scores, cv::TM_CCOEFF_NORMED);
        // Uses the same scan as the search, so a difference can come only from the scores. The
        // scan itself is checked against a hand-written loop in ClusterAroundOneObjectInScanOrder.
        const MatchResult want = ScanScores(scores, templ.size(), kThreshold);
        ASSERT_GT(want.Matches.size(), 1u);

        // One worker means a single OpenCV call; four workers split the six tiles into four parts,
        // which are then joined.
        for (int workers : {1, 4}) {
          const std::string label = std::to_string(source_channels) + "/" + std::to_string(templ_channels) +
                                    (views ? ", views" : ", copies") + ", " + std::to_string(workers) + " workers";
          utils_->SetMatchWorkers(workers);
          auto got = Match(source, templ, kThreshold);
          ASSERT_TRUE(got.has_value()) << label << ": " << got.error().What();
          EXPECT_EQ(got->Matches, want.Matches) << label;
          // Exact float equality is intended: on 8-bit images, parts cut at tile borders must
          // score bit for bit like the single call. A tolerance would hide a wrong cut.
          EXPECT_EQ(got->Scores, want.Scores) << label;
          EXPECT_EQ(got->MaxScore, want.MaxScore) << label;
          EXPECT_TRUE(SamePixels(source.clone(), source_before)) << label;
          EXPECT_TRUE(SamePixels(templ.clone(), templ_before)) << label;
        }
      }
    }
  }
}

TEST_F(MatchTest, UnsupportedChannelCombinations) {
  // Depth and size are acceptable here, so the search gets as far as the channel step, and its
  // error arrives with the prefix added by MatchGuarded.
  const cv::Mat two(40, 40, CV_8UC2, cv::Scalar(1, 2));
  const cv::Mat three = Noise(10, 10);
  auto got = Match(two, three, 0.8f);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().What(),
            "failed to normalize image channels: unsupported channel combination: source(2) template(3)");

  // Called directly, the step reports its bare message without that prefix.
  auto reversed = normalizeImageChannels(WithChannels(Noise(10, 10), 4), cv::Mat(5, 5, CV_8UC2));
  ASSERT_FALSE(reversed.has_value());
  EXPECT_EQ(reversed.error().What(), "unsupported channel combination: source(4) template(2)");
}

TEST_F(MatchTest, DepthOfTheTemplateFollowsTheSource) {
  const cv::Mat source8 = Noise(120, 90);
  cv::Mat source32;
  // The source is scaled to 0..1 while the matcher converts the template without scaling, so a
  // pixel of 51 becomes 0.2 in one and 51.0 in the other. The normalised score removes offset and
  // gain, so the crop is still found.
  source8.convertTo(source32, CV_32F, 1.0 / 255);
  const cv::Mat templ8 = source8(cv::Rect(10, 20, 30, 25)).clone();
  auto got = Match(source32, templ8, 0.95f);
  ASSERT_TRUE(got.has_value()) << got.error().What();
  EXPECT_THAT(got->Matches, ElementsAre(Rect(10, 20, 30, 25)));
  // The conversion writes into a new matrix; the caller's template must keep its depth.
  EXPECT_EQ(templ8.type(), CV_8UC3);
}

TEST_F(MatchTest, SourceDepthTheMatcherCannotTakeIsRefused) {
  const cv::Mat source = Noise(50, 50, CV_16UC3);
  // Refused before OpenCV is called. Otherwise the fault would be recovered and look like a
  // successful search with no matches.
  auto got = Match(source, source(cv::Rect(0, 0, 10, 10)).clone(), 0.8f);
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().What(), HasSubstr("unsupported source image type CV_16UC3"));
}

TEST_F(MatchTest, Thresholds) {
  // Two copies of one pattern, one of them slightly disturbed: it scores
  // below 1 but well above 0.8.
  cv::Mat source(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
  const cv::Mat pattern = Noise(30, 30, CV_8UC3, 3);
  pattern.copyTo(source(cv::Rect(10, 10, 30, 30)));
  // A clone, because pattern is also the template and must stay undisturbed. The white patch
  // covers 9 of 900 pixels, enough to lower the score only a little.
  cv::Mat disturbed = pattern.clone();
  disturbed(cv::Rect(0, 0, 3, 3)).setTo(cv::Scalar(255, 255, 255));
  disturbed.copyTo(source(cv::Rect(120, 50, 30, 30)));

  auto at_zero = Match(source, pattern, 0);
  auto at_default = Match(source, pattern, 0.8f);
  ASSERT_TRUE(at_zero.has_value());
  ASSERT_TRUE(at_default.has_value());
  EXPECT_THAT(at_zero->Matches, ElementsAre(Rect(10, 10, 30, 30), Rect(120, 50, 30, 30))) << "0 behaves as 0.8";
  EXPECT_EQ(at_zero->Matches, at_default->Matches);
  // Matches come in row order, so index 1 is the disturbed copy at y = 50.
  EXPECT_LT(at_zero->Scores[1], 0.999f);

  auto at_one = Match(source, pattern, 1);
  ASSERT_TRUE(at_one.has_value()) << "1 itself is accepted";
  // Rounding may leave even the exact copy just under 1, so the test does not require it to be
  // found, only that nothing below 1 gets through.
  for (float score : at_one->Scores) EXPECT_GE(score, 1.0f);
  EXPECT_THAT(at_one->Matches, ::testing::Not(::testing::Contains(Rect(120, 50, 30, 30))));

  // The threshold is checked before the images, and its value is printed with six decimals. Only
  // exactly 0 is replaced by the default, so -0.1 is an error.
  for (auto [threshold, text] : {std::pair{-0.1f, "-0.100000"}, std::pair{1.5f, "1.500000"}}) {
    auto got = Match(source, pattern, threshold);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().What(), std::string("threshold must be between 0 and 1, got ") + text);
  }
}

TEST_F(MatchTest, NothingAtTheThreshold) {
  auto got = Match(Noise(80, 60, CV_8UC3, 1), Noise(20, 20, CV_8UC3, 2), 0.9f);
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(got->Matches, IsEmpty());
  EXPECT_THAT(got->Scores, IsEmpty());
  // MaxScore covers accepted cells only: it stays 0 here even if cells below the threshold scored
  // more than that.
  EXPECT_EQ(got->MaxScore, 0);
}

TEST_F(MatchTest, InvalidImages) {
  const cv::Mat image = Noise(10, 10);
  // Validation comes before the size comparison, so an empty image is reported as empty and not as
  // a size mismatch.
  EXPECT_EQ(Match(cv::Mat(), image, 0.8f).error().What(), "invalid source image: empty Mat provided");
  EXPECT_EQ(Match(image, cv::Mat(), 0.8f).error().What(), "invalid template image: empty Mat provided");
}

TEST_F(MatchTest, TemplateLargerThanTheSource) {
  const cv::Mat source = Noise(100, 50);
  struct Case {
    int w, h;
    std::string error;
  } cases[] = {
      {101, 50, "template size (101x50) exceeds source image size (100x50)"},
      {100, 51, "template size (100x51) exceeds source image size (100x50)"},
      {20, 60, "template size (20x60) exceeds source image size (100x50)"},
  };
  for (const auto& c : cases) {
    auto got = Match(source, Noise(c.w, c.h), 0.8f);
    ASSERT_FALSE(got.has_value()) << c.error;
    EXPECT_EQ(got.error().What(), c.error);
  }
  // The step called on its own treats the same situation as an empty result; the error text
  // belongs to MatchTemplate.
  EXPECT_THAT(safeMatchTemplate(source, Noise(101, 50), 0.8f).Matches, IsEmpty());
}

TEST_F(MatchTest, TemplateOfTheSourcesSize) {
  const cv::Mat source = Noise(64, 48);
  // Equal sizes leave a score map of one cell (64 - 64 + 1 by 48 - 48 + 1), so (0, 0) is the only
  // possible match.
  auto same = Match(source, source.clone(), 0.8f);
  ASSERT_TRUE(same.has_value());
  EXPECT_THAT(same->Matches, ElementsAre(Rect(0, 0, 64, 48)));
  auto other = Match(source, Noise(64, 48, CV_8UC3, 42), 0.8f);
  ASSERT_TRUE(other.has_value());
  EXPECT_THAT(other->Matches, IsEmpty());
}

// A smooth object correlates highly with positions next to its own, so one
// object gives a cluster of accepted cells, each reported, in row-major
// order, with the first one the top-most rather than the best.
TEST_F(MatchTest, ClusterAroundOneObjectInScanOrder) {
  cv::Mat source(120, 160, CV_8UC1, cv::Scalar(0));
  cv::circle(source, cv::Point(80, 60), 14, cv::Scalar(255), cv::FILLED);
  cv::GaussianBlur(source, source, cv::Size(0, 0), 6);
  // Centred on the circle: 80 - 20 = 60 and 60 - 20 = 40.
  const cv::Rect best(60, 40, 40, 40);
  const cv::Mat templ = source(best).clone();

  auto got = Match(source, templ, 0.95f);
  ASSERT_TRUE(got.has_value());
  ASSERT_GT(got->Matches.size(), 4u);
  ASSERT_EQ(got->Scores.size(), got->Matches.size());

  // Exactly the cells of OpenCV's own score map at or above the threshold.
  cv::Mat scores;
  // Source and template are both 8-bit grey, so the search converts nothing and this direct call
  // sees the same pixels.
  cv::matchTemplate(source, templ, scores, cv::TM_CCOEFF_NORMED);
  std::vector<types::Rectangle> want;
  for (int row = 0; row < scores.rows; row++) {
    for (int col = 0; col < scores.cols; col++) {
      // Matrix access takes row before column, while the rectangle takes x before y.
      if (scores.at<float>(row, col) >= 0.95f) want.push_back(Rect(col, row, 40, 40));
    }
  }
  EXPECT_EQ(got->Matches, want);

  EXPECT_TRUE(std::is_sorted(got->Matches.begin(), got->Matches.end(), [](const auto& a, const auto& b) {
    return std::pair(a.Min.Y, a.Min.X) < std::pair(b.Min.Y, b.Min.X);
  }));
  EXPECT_LT(got->Matches.front().Min.Y, best.y) << "the first match is the top-most, not the best";
  const auto best_at = std::find(got->Matches.begin(), got->Matches.end(), Rect(60, 40, 40, 40));
  ASSERT_NE(best_at, got->Matches.end());
  EXPECT_EQ(got->MaxScore, *std::max_element(got->Scores.begin(), got->Scores.end()));
  // The best score sits at the place of the cut, somewhere inside the list. A caller who wants the
  // best match has to look it up by score.
  EXPECT_EQ(got->Scores[best_at - got->Matches.begin()], got->MaxScore);
  for (size_t i = 0; i < got->Matches.size(); i++) {
    const auto& m = got->Matches[i];
    EXPECT_EQ(got->Scores[i], scores.at<float>(m.Min.Y, m.Min.X));
    EXPECT_EQ(m.Max.X - m.Min.X, 40);
    EXPECT_EQ(m.Max.Y - m.Min.Y, 40);
  }
}

TEST_F(MatchTest, FaultInsideIsRecoveredAsNoMatch) {
  // Five channels pass the channel step unchanged, and OpenCV's matcher
  // then fails an assertion of its own.
  cv::Mat source(40, 40, CV_8UC(5), cv::Scalar::all(0));
  cv::randu(source, 0, 255);
  // Equal channel counts and 8-bit depth get past the earlier checks, so the fault arises in
  // OpenCV itself and reaches the guard in MatchTemplate.
  const cv::Mat templ = source(cv::Rect(2, 2, 8, 8)).clone();
  ::testing::internal::CaptureStderr();
  auto got = Match(source, templ, 0.8f);
  // Read before the assertions, because this call also ends the capture; a failing assertion would
  // otherwise return with stderr still redirected.
  const std::string err = ::testing::internal::GetCapturedStderr();
  // A recovered fault is a success with an empty result; only the diagnostic on stderr tells it
  // from a search that found nothing.
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(got->Matches, IsEmpty());
  EXPECT_EQ(got->MaxScore, 0);
  EXPECT_THAT(err, HasSubstr("Matching template (8x8) against source (40x40)"));
  EXPECT_THAT(err, HasSubstr("Recovered from panic in MatchTemplate: OpenCV("));
  // The size message is logged before the channel step and the matching, so it comes ahead of the
  // recovery message.
  const std::string first_line = err.substr(0, err.find('\n'));
  EXPECT_THAT(first_line, ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Matching.*"));
}

TEST_F(MatchTest, FromBytes) {
  const cv::Mat screen = WithChannels(Noise(200, 150), 4);  // a screenshot with alpha
  const cv::Mat templ = WithChannels(Noise(200, 150), 3)(cv::Rect(30, 40, 50, 20)).clone();
  // PNG is lossless, so the decoded screen has the original pixels; its alpha channel is dropped
  // to meet the three-channel template. The threshold 0 again means 0.8.
  auto got = utils_->MatchTemplateFromBytes(EncodePng(screen), templ, 0);
  ASSERT_TRUE(got.has_value()) << got.error().What();
  EXPECT_THAT(got->Matches, ElementsAre(Rect(30, 40, 50, 20)));

  EXPECT_EQ(utils_->MatchTemplateFromBytes("", templ, 0.8f).error().What(),
            "failed to load source image: empty bytes provided");
  EXPECT_EQ(utils_->MatchTemplateFromBytes("junk", templ, 0.8f).error().What(),
            "failed to load source image: decoded image is empty");
  // The source size in the message is that of the decoded image, so decoding comes before the size
  // check.
  EXPECT_EQ(utils_->MatchTemplateFromBytes(EncodePng(screen), Noise(201, 10), 0.8f).error().What(),
            "template size (201x10) exceeds source image size (200x150)");
}

TEST_F(MatchTest, FromFile) {
  const cv::Mat screen = Noise(200, 150);
  const std::string path = tmp_ / "template.png";
  ASSERT_TRUE(cv::imwrite(path, screen(cv::Rect(100, 90, 25, 35))));
  auto got = utils_->MatchTemplateFromFile(EncodePng(screen), path, 0);
  ASSERT_TRUE(got.has_value()) << got.error().What();
  EXPECT_THAT(got->Matches, ElementsAre(Rect(100, 90, 25, 35)));

  const std::string missing = tmp_ / "missing.png";
  // cv::imread returns an empty matrix for a missing file instead of throwing, and that is what
  // becomes this error, before the source bytes are decoded.
  EXPECT_EQ(utils_->MatchTemplateFromFile(EncodePng(screen), missing, 0.8f).error().What(),
            "failed to load template from " + missing);
}

}  // namespace
}  // namespace imageutils
