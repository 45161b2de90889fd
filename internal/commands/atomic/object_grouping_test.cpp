#include "internal/commands/atomic/object_grouping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace atomic {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

types::Rectangle Cell(int64_t x, int64_t y) { return {{x, y}, {x + 10, y + 5}}; }

imageutils::MatchResult Cells(std::vector<std::pair<types::Rectangle, float>> cells) {
  imageutils::MatchResult result;
  for (const auto& [r, s] : cells) {
    result.Matches.push_back(r);
    result.Scores.push_back(s);
    result.MaxScore = std::max(result.MaxScore, s);
  }
  return result;
}

TEST(GroupMatchesTest, KeepsTheBestOfEachClusterInScanOrder) {
  // Two clusters; the later one in scan order holds the better cells.
  auto objects = GroupMatches(Cells({{Cell(50, 40), 0.85f},
                                     {Cell(51, 40), 0.97f},
                                     {Cell(52, 40), 0.88f},
                                     {Cell(3, 60), 0.99f},
                                     {Cell(4, 61), 0.9f}}));
  EXPECT_THAT(objects, ElementsAre(MatchedObject{Cell(51, 40), 0.97f}, MatchedObject{Cell(3, 60), 0.99f}));
}

TEST(GroupMatchesTest, TiesGoToTheFirstCellInScanOrder) {
  auto objects = GroupMatches(Cells({{Cell(7, 7), 1.0f}, {Cell(8, 7), 1.0f}, {Cell(7, 8), 1.0f}}));
  EXPECT_THAT(objects, ElementsAre(MatchedObject{Cell(7, 7), 1.0f}));
}

TEST(GroupMatchesTest, RectanglesThatOnlyTouchAreSeparateObjects) {
  // Side by side, one above the other, corner to corner, and one pixel of
  // overlap (suppressed).
  auto objects = GroupMatches(
      Cells({{Cell(0, 0), 0.9f}, {Cell(10, 0), 0.9f}, {Cell(0, 5), 0.9f}, {Cell(10, 5), 0.9f}, {Cell(19, 9), 0.8f}}));
  EXPECT_THAT(objects, ElementsAre(MatchedObject{Cell(0, 0), 0.9f}, MatchedObject{Cell(10, 0), 0.9f},
                                   MatchedObject{Cell(0, 5), 0.9f}, MatchedObject{Cell(10, 5), 0.9f}));
  EXPECT_THAT(GroupMatches({}), IsEmpty());
}

TEST(HasContrastTest, FlatImagesInEveryChannel) {
  EXPECT_FALSE(HasContrast(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))));
  EXPECT_FALSE(HasContrast(cv::Mat(4, 4, CV_8UC1, cv::Scalar(9))));
  cv::Mat alpha(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255));
  alpha.at<cv::Vec4b>(0, 0)[3] = 0;
  EXPECT_TRUE(HasContrast(alpha));
  cv::Mat dot(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
  dot.at<cv::Vec3b>(2, 2)[0] = 1;
  EXPECT_TRUE(HasContrast(dot));
}

}  // namespace
}  // namespace atomic
