// The decoded template images of one run, by asset identifier. An image is
// decoded once per run and then shared by every command that asks for it
// (cv::Mat is reference-counted, so callers share the pixels, never copy
// them); Clear drops the cache's references.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include <opencv2/core/mat.hpp>

#include "internal/utils/logger.h"

namespace macro {

class ImageCache {
 public:
  explicit ImageCache(internal::utils::Logger logger);

  // The cached image, under the read lock.
  std::optional<cv::Mat> Lookup(const std::string& asset_id) const;
  // Stores `image` under the write lock. When another caller stored one for
  // the same identifier first, that one is kept and returned, so every
  // caller of a run shares a single image.
  cv::Mat Store(const std::string& asset_id, cv::Mat image);
  // Releases every cached image; returns how many there were.
  size_t Clear();
  size_t Size() const;

 private:
  internal::utils::Logger logger_;
  mutable std::shared_mutex mu_;
  std::map<std::string, cv::Mat> cache_;
};

}  // namespace macro
