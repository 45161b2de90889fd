// The two named steps of ImageUtils::MatchTemplate. They call OpenCV, which
// may throw: call them only under MatchTemplate's fault guard (or in tests).
#pragma once

#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/context.h"
#include "base/error.h"
#include "pkg/imageutils/match_pool.h"
#include "pkg/imageutils/match_result.h"

namespace imageutils {

// New matrices with one channel count: the one with more channels is
// converted down (BGRA to BGR, BGR to grey, BGRA to grey) and the other
// copied. "unsupported channel combination: source(<n>) template(<m>)" for
// any other pair.
base::Result<std::pair<cv::Mat, cv::Mat>> normalizeImageChannels(const cv::Mat& source, const cv::Mat& templ);
// The same step as the matcher takes it: the side that needs no conversion
// (both, with equal counts) comes back sharing the argument's pixels, not as
// a copy; the matcher only reads it. Same results and errors.
base::Result<std::pair<cv::Mat, cv::Mat>> NormalizeChannelsShared(const cv::Mat& source, const cv::Mat& templ);

// TM_CCOEFF_NORMED over the whole source; every cell at or above
// `threshold`, scanned row by row, without suppression of neighbours. A
// template larger than the source gives an empty result. The score map is
// computed in parts on the shared pool (see MatchScores), at most `workers`
// of them (0: one per core); a search stopped by `ctx` gives the context's
// error.
base::Result<MatchResult> safeMatchTemplate(const base::Context& ctx, const cv::Mat& source, const cv::Mat& templ,
                                            float threshold, int workers = 0);
// The same without a way to stop it.
MatchResult safeMatchTemplate(const cv::Mat& source, const cv::Mat& templ, float threshold);

// How OpenCV's matcher (without IPP) tiles a score map: it correlates tile
// by tile through transforms of a fixed size chosen from the template and
// the map (about 4.5 template sizes, at least 256 pixels with the
// template's overlap, grown to an efficient transform size). A tile
// computed on its own rows and columns of the source (plus the template's
// size - 1 beyond them), zero-filled past the source's edge as OpenCV fills
// it, gives the very same floats; a part cut anywhere else is rounded
// differently (up to 1e-4 apart on smooth, low-contrast images).
struct ScoreTiles {
  cv::Size tile;    // in score cells; the last column and row may be cut short
  int columns = 1;  // tiles across
  int rows = 1;     // tiles down
  // The least extent a part may have and still get the same transform size
  // (the block before it is grown); a part at the map's edge shorter than
  // this is matched from a zero-filled window of this extent.
  cv::Size block;
  int Count() const { return columns * rows; }
};
ScoreTiles TilesOf(cv::Size source, cv::Size templ);

// How many parts a search is split into with `workers` workers (0: one per
// core): never more than the workers, and never more than the tiles (a
// smaller part would change the scores). At least 1.
int PartCount(cv::Size source, cv::Size templ, int workers);

// The score map cut into `parts` rectangles of whole tiles (clamped to
// 1 ... tiles), in scan order of their corners: horizontal bands of tile
// rows while there are at least as many tile rows as parts, else every tile
// row cut further at tile columns. Neighbouring parts overlap in the source
// by the template's height - 1 (bands) or width - 1 (columns).
//
// Except when there are parts enough for every tile above the last tile
// row but not for all of the last row, and that row is shorter than the
// block (a part of it alone would be transformed at the full block height,
// zeros below): then every tile above the last row is a part of its own,
// the spare parts go to the last row's first tiles, and each of its other
// tiles joins the tile above it, where OpenCV transforms it at its own
// height (for a screenshot and a 120x60 template, half a full tile).
std::vector<cv::Rect> SplitScores(cv::Size source, cv::Size templ, int parts);

// The TM_CCOEFF_NORMED score map ((source rows - template rows + 1) x
// (source columns - template columns + 1), 32-bit float), computed as
// SplitScores cuts it, each part one task on `pool`, and joined; `ctx` is
// tested before each part, and a stop gives its error without a map. One
// part is the single OpenCV call itself. Equal to the single call: bit for
// bit on 8-bit images, within float rounding of the window sums on 32-bit
// float ones. Needs a template no larger than the source; an OpenCV fault
// inside a part is rethrown here.
base::Result<cv::Mat> MatchScores(const base::Context& ctx, const cv::Mat& source, const cv::Mat& templ, int parts,
                                  MatchPool& pool);

// The scan of a score map: every cell at or above `threshold`, rows from the
// top, left to right within a row; rectangles of the template's size.
MatchResult ScanScores(const cv::Mat& scores, cv::Size templ, float threshold);

}  // namespace imageutils
