#include "internal/commands/atomic/object_grouping.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <opencv2/core.hpp>

namespace atomic {
namespace {

bool Overlaps(const types::Rectangle& a, const types::Rectangle& b) {
  return a.Min.X < b.Max.X && b.Min.X < a.Max.X && a.Min.Y < b.Max.Y && b.Min.Y < a.Max.Y;
}

// Kept rectangles bucketed on a grid of one template size: every rectangle
// has the template's size, so only the neighbouring buckets can hold one
// that overlaps, and kept ones never overlap each other, so each bucket
// holds a few at most.
class KeptGrid {
 public:
  KeptGrid(int64_t width, int64_t height)
      : width_(std::max<int64_t>(width, 1)), height_(std::max<int64_t>(height, 1)) {}

  bool OverlapsAny(const types::Rectangle& r) const {
    const int64_t col = Col(r.Min.X);
    const int64_t row = Row(r.Min.Y);
    for (int64_t dr = -1; dr <= 1; dr++) {
      for (int64_t dc = -1; dc <= 1; dc++) {
        auto it = buckets_.find(Key(col + dc, row + dr));
        if (it == buckets_.end()) continue;
        for (const types::Rectangle& kept : it->second) {
          if (Overlaps(kept, r)) return true;
        }
      }
    }
    return false;
  }

  void Add(const types::Rectangle& r) { buckets_[Key(Col(r.Min.X), Row(r.Min.Y))].push_back(r); }

 private:
  int64_t Col(int64_t x) const { return x / width_; }
  int64_t Row(int64_t y) const { return y / height_; }
  static uint64_t Key(int64_t col, int64_t row) {
    // Cells are never negative; the neighbours of the first row or column
    // may be -1, which wraps to a key no real cell has.
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }

  int64_t width_;
  int64_t height_;
  std::unordered_map<uint64_t, std::vector<types::Rectangle>> buckets_;
};

}  // namespace

std::vector<MatchedObject> GroupMatches(const imageutils::MatchResult& result) {
  const std::vector<types::Rectangle>& cells = result.Matches;
  if (cells.empty()) return {};
  auto scoreOf = [&](size_t i) { return i < result.Scores.size() ? result.Scores[i] : 0.0f; };

  std::vector<size_t> order(cells.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scoreOf(a) > scoreOf(b); });

  const types::Rectangle& first = cells.front();
  KeptGrid grid(first.Max.X - first.Min.X, first.Max.Y - first.Min.Y);
  std::vector<size_t> kept;
  for (size_t i : order) {
    if (grid.OverlapsAny(cells[i])) continue;
    grid.Add(cells[i]);
    kept.push_back(i);
  }
  std::sort(kept.begin(), kept.end());

  std::vector<MatchedObject> objects;
  objects.reserve(kept.size());
  for (size_t i : kept) objects.push_back(MatchedObject{cells[i], scoreOf(i)});
  return objects;
}

bool HasContrast(const cv::Mat& image) {
  if (image.empty()) return true;
  try {
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    for (const cv::Mat& channel : channels) {
      double low = 0;
      double high = 0;
      cv::minMaxLoc(channel, &low, &high);
      if (low != high) return true;
    }
    return false;
  } catch (const cv::Exception&) {
    // An image OpenCV cannot inspect is left to the matcher to refuse.
    return true;
  }
}

}  // namespace atomic
