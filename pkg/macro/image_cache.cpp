#include "pkg/macro/image_cache.h"

#include <mutex>
#include <utility>

namespace macro {

ImageCache::ImageCache(internal::utils::Logger logger) : logger_(std::move(logger)) {}

std::optional<cv::Mat> ImageCache::Lookup(const std::string& asset_id) const {
  std::shared_lock lock(mu_);
  auto it = cache_.find(asset_id);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

cv::Mat ImageCache::Store(const std::string& asset_id, cv::Mat image) {
  std::unique_lock lock(mu_);
  return cache_.try_emplace(asset_id, std::move(image)).first->second;
}

size_t ImageCache::Clear() {
  logger_.Debug("🧹 Clearing image cache");
  std::unique_lock lock(mu_);
  size_t cleared = 0;
  for (auto& [asset_id, image] : cache_) {
    image.release();
    ++cleared;
    logger_.Trace("Closed image matrix", {{"assetID", asset_id}});
  }
  cache_ = {};
  logger_.Debug("Image cache cleared", {{"clearedItems", cleared}});
  return cleared;
}

size_t ImageCache::Size() const {
  std::shared_lock lock(mu_);
  return cache_.size();
}

}  // namespace macro
