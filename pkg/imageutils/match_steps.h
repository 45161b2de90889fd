// The two named steps of ImageUtils::MatchTemplate. They call OpenCV, which
// may throw: call them only under MatchTemplate's fault guard (or in tests).
#pragma once

#include <utility>

#include <opencv2/core/mat.hpp>

#include "base/error.h"
#include "pkg/imageutils/match_result.h"

namespace imageutils {

// New matrices with one channel count: the one with more channels is
// converted down (BGRA to BGR, BGR to grey, BGRA to grey) and the other
// copied. "unsupported channel combination: source(<n>) template(<m>)" for
// any other pair.
base::Result<std::pair<cv::Mat, cv::Mat>> normalizeImageChannels(const cv::Mat& source, const cv::Mat& templ);

// TM_CCOEFF_NORMED over the whole source; every cell at or above
// `threshold`, scanned row by row, without suppression of neighbours. A
// template larger than the source gives an empty result.
MatchResult safeMatchTemplate(const cv::Mat& source, const cv::Mat& templ, float threshold);

}  // namespace imageutils
