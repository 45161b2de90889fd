// From the cells the template search accepts to the objects on the screen.
// One button yields a cluster of accepted cells one pixel apart around its
// best position; counting or tapping those cells would count and tap one
// object hundreds of times.
#pragma once

#include <vector>
#include <opencv2/core/mat.hpp>

#include "pkg/imageutils/match_result.h"
#include "pkg/types/value.h"

namespace atomic {

struct MatchedObject {
  types::Rectangle Rectangle;
  float Score = 0;

  friend bool operator==(const MatchedObject&, const MatchedObject&) = default;
};

// Greedy non-maximum suppression: the cells by score, best first (ties in
// scan order); a cell is kept unless its rectangle overlaps an already kept
// one with positive area. The kept ones come back in scan order (rows from
// the top, left to right within a row).
std::vector<MatchedObject> GroupMatches(const imageutils::MatchResult& result);

// Whether the image has any contrast at all: an image whose pixels are all
// equal, channel by channel, correlates perfectly with every place of any
// screen.
bool HasContrast(const cv::Mat& image);

}  // namespace atomic
