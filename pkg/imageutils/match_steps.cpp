#include "pkg/imageutils/match_steps.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace imageutils {
namespace {

// The conversion that brings `from` channels down to `to`, or -1.
int ConversionCode(int from, int to) {
  if (from == 4 && to == 3) return cv::COLOR_BGRA2BGR;
  if (from == 3 && to == 1) return cv::COLOR_BGR2GRAY;
  if (from == 4 && to == 1) return cv::COLOR_BGRA2GRAY;
  return -1;
}

}  // namespace

namespace {

// The channel step; `copy_kept` says whether the side that is not converted
// comes back as a copy or as the argument itself (same pixels).
base::Result<std::pair<cv::Mat, cv::Mat>> NormalizeChannels(const cv::Mat& source, const cv::Mat& templ,
                                                            bool copy_kept) {
  auto kept = [copy_kept](const cv::Mat& mat) { return copy_kept ? mat.clone() : mat; };
  const int source_channels = source.channels();
  const int templ_channels = templ.channels();
  if (source_channels == templ_channels) return std::pair(kept(source), kept(templ));

  const bool source_has_more = source_channels > templ_channels;
  const int code = source_has_more ? ConversionCode(source_channels, templ_channels)
                                   : ConversionCode(templ_channels, source_channels);
  if (code < 0) {
    return base::Fail(
        base::Errorf("unsupported channel combination: source({}) template({})", source_channels, templ_channels));
  }

  cv::Mat source_out;
  cv::Mat templ_out;
  if (source_has_more) {
    cv::cvtColor(source, source_out, code);
    templ_out = kept(templ);
  } else {
    source_out = kept(source);
    cv::cvtColor(templ, templ_out, code);
  }
  if (source_out.empty() || templ_out.empty()) {
    return base::Fail("normalization failed, resulting images are empty");
  }
  if (source_out.channels() != templ_out.channels()) {
    return base::Fail(base::Errorf("normalization failed, channel mismatch: source({}) template({})",
                                   source_out.channels(), templ_out.channels()));
  }
  return std::pair(std::move(source_out), std::move(templ_out));
}

}  // namespace

base::Result<std::pair<cv::Mat, cv::Mat>> normalizeImageChannels(const cv::Mat& source, const cv::Mat& templ) {
  return NormalizeChannels(source, templ, true);
}

base::Result<std::pair<cv::Mat, cv::Mat>> NormalizeChannelsShared(const cv::Mat& source, const cv::Mat& templ) {
  return NormalizeChannels(source, templ, false);
}

namespace {

// OpenCV's block length along one axis of the score map (crossCorr's block
// size before it is grown): about 4.5 template lengths, at least 256 with
// the template's overlap, at most the map.
int BlockLength(int templ, int scores) {
  constexpr double kBlockScale = 4.5;
  constexpr int kMinBlockSize = 256;
  const int block = std::max(cvRound(templ * kBlockScale), kMinBlockSize - templ + 1);
  return std::min(block, scores);
}

// The tile length: the block grown to the transform size OpenCV settles on.
int TileLength(int templ, int scores) {
  const int transform = std::max(cv::getOptimalDFTSize(BlockLength(templ, scores) + templ - 1), 2);
  return std::min(transform - templ + 1, scores);
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

ScoreTiles TilesOf(cv::Size source, cv::Size templ) {
  const cv::Size scores(source.width - templ.width + 1, source.height - templ.height + 1);
  ScoreTiles tiles;
  if (scores.width <= 0 || scores.height <= 0) return tiles;
  tiles.tile = cv::Size(TileLength(templ.width, scores.width), TileLength(templ.height, scores.height));
  tiles.block = cv::Size(BlockLength(templ.width, scores.width), BlockLength(templ.height, scores.height));
  tiles.columns = CeilDiv(scores.width, tiles.tile.width);
  tiles.rows = CeilDiv(scores.height, tiles.tile.height);
  return tiles;
}

int PartCount(cv::Size source, cv::Size templ, int workers) {
  if (workers <= 0) workers = MachineCores();
  return std::max(1, std::min(workers, TilesOf(source, templ).Count()));
}

std::vector<cv::Rect> SplitScores(cv::Size source, cv::Size templ, int parts) {
  const cv::Size scores(source.width - templ.width + 1, source.height - templ.height + 1);
  if (scores.width <= 0 || scores.height <= 0) return {};
  const ScoreTiles tiles = TilesOf(source, templ);
  parts = std::clamp(parts, 1, tiles.Count());
  // Tiles [c0, c1) x [r0, r1) as score cells.
  auto cells = [&](int c0, int c1, int r0, int r1) {
    const int x = c0 * tiles.tile.width;
    const int y = r0 * tiles.tile.height;
    return cv::Rect(x, y, std::min(c1 * tiles.tile.width, scores.width) - x,
                    std::min(r1 * tiles.tile.height, scores.height) - y);
  };
  std::vector<cv::Rect> out;
  if (parts <= tiles.rows) {
    for (int band = 0; band < parts; band++) {
      out.push_back(cells(0, tiles.columns, band * tiles.rows / parts, (band + 1) * tiles.rows / parts));
    }
    return out;
  }
  const int last = tiles.rows - 1;
  const int above = last * tiles.columns;  // the tiles above the last row
  const bool short_last = scores.height - last * tiles.tile.height < tiles.block.height;
  if (last > 0 && short_last && parts >= above && parts < tiles.Count()) {
    // Matched alone, a tile of the short row costs a full tile's transforms
    // (its window is padded to the block); below the tile above it only its
    // own rows are transformed. So every spare part takes one of them, and
    // the rest ride along with the tile above.
    const int spare = parts - above;
    for (int row = 0; row < last; row++) {
      for (int col = 0; col < tiles.columns; col++) {
        const bool joined = row == last - 1 && col >= spare;
        out.push_back(cells(col, col + 1, row, joined ? row + 2 : row + 1));
      }
    }
    for (int col = 0; col < spare; col++) out.push_back(cells(col, col + 1, last, last + 1));
    return out;
  }
  for (int row = 0; row < tiles.rows; row++) {
    const int groups = parts / tiles.rows + (row < parts % tiles.rows ? 1 : 0);
    for (int g = 0; g < groups; g++) {
      out.push_back(cells(g * tiles.columns / groups, (g + 1) * tiles.columns / groups, row, row + 1));
    }
  }
  return out;
}

base::Result<cv::Mat> MatchScores(const base::Context& ctx, const cv::Mat& source, const cv::Mat& templ, int parts,
                                  MatchPool& pool) {
  if (auto err = ctx.Err()) return base::Fail(std::move(*err));
  const std::vector<cv::Rect> split = SplitScores(source.size(), templ.size(), parts);
  if (split.size() <= 1) {
    // The single call itself: no hand-over, no copy.
    cv::Mat scores;
    cv::Mat mask;
    cv::matchTemplate(source, templ, scores, cv::TM_CCOEFF_NORMED, mask);
    return scores;
  }

  const ScoreTiles tiles = TilesOf(source.size(), templ.size());
  cv::Mat scores(source.rows - templ.rows + 1, source.cols - templ.cols + 1, CV_32F);
  pool.Run(ctx, static_cast<int>(split.size()), [&](int index) {
    const cv::Rect part = split[static_cast<size_t>(index)];
    // A part shorter than the block (only at the map's edge) is matched as
    // one of the block's extent, so that OpenCV picks the same transform
    // size and tiles it as the whole map; past the source's edge zeros, as
    // OpenCV pads its last tiles. Any longer part ends at a tile's end or at
    // the map's edge, and OpenCV tiles it as the whole map already.
    const cv::Size matched(std::max(part.width, tiles.block.width), std::max(part.height, tiles.block.height));
    const cv::Size whole(matched.width + templ.cols - 1, matched.height + templ.rows - 1);
    const cv::Rect inside(part.x, part.y, std::min(whole.width, source.cols - part.x),
                          std::min(whole.height, source.rows - part.y));
    cv::Mat window;
    if (inside.size() == whole) {
      window = source(inside);
    } else {
      // (Not Mat::zeros: its expression object is set up lazily inside
      // OpenCV, unguarded, on first use from any thread.)
      window.create(whole, source.type());
      window.setTo(cv::Scalar::all(0));
      source(inside).copyTo(window(cv::Rect(cv::Point(0, 0), inside.size())));
    }
    // Parts write disjoint cells of the one map. A part matched at its own
    // extent is computed straight into its cells (OpenCV keeps an output of
    // the right size and type); a padded one has cells past the map to drop.
    cv::Mat part_scores;
    const cv::Mat cells = scores(part);
    if (matched == part.size()) part_scores = cells;
    cv::Mat mask;
    cv::matchTemplate(window, templ, part_scores, cv::TM_CCOEFF_NORMED, mask);
    if (part_scores.data != cells.data) part_scores(cv::Rect(cv::Point(0, 0), part.size())).copyTo(cells);
  });
  // A part skipped for a stop leaves its cells unwritten: never scan them.
  if (auto err = ctx.Err()) return base::Fail(std::move(*err));
  return scores;
}

MatchResult ScanScores(const cv::Mat& scores, cv::Size templ, float threshold) {
  MatchResult result;
  for (int row = 0; row < scores.rows; row++) {
    const float* line = scores.ptr<float>(row);
    for (int col = 0; col < scores.cols; col++) {
      const float score = line[col];
      if (!(score >= threshold)) continue;
      result.Matches.push_back(types::Rectangle{.Min = {col, row}, .Max = {col + templ.width, row + templ.height}});
      result.Scores.push_back(score);
      if (score > result.MaxScore) result.MaxScore = score;
    }
  }
  return result;
}

base::Result<MatchResult> safeMatchTemplate(const base::Context& ctx, const cv::Mat& source, const cv::Mat& templ,
                                            float threshold, int workers) {
  if (source.rows < templ.rows || source.cols < templ.cols) return MatchResult{};
  auto scores = MatchScores(ctx, source, templ, PartCount(source.size(), templ.size(), workers), SharedMatchPool());
  if (!scores) return base::Fail(std::move(scores.error()));
  if (scores->empty()) return MatchResult{};
  return ScanScores(*scores, templ.size(), threshold);
}

MatchResult safeMatchTemplate(const cv::Mat& source, const cv::Mat& templ, float threshold) {
  // The background context never ends, so there is always a result.
  auto result = safeMatchTemplate(base::Context::Background(), source, templ, threshold);
  return result ? std::move(*result) : MatchResult{};
}

}  // namespace imageutils
