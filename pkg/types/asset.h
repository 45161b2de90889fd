// Access to a macro's downloaded template images by asset identifier.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "base/error.h"

namespace types {

class Asset {
 public:
  virtual ~Asset() = default;

  // `asset_id` is the decimal identifier; the path of the cached file.
  virtual std::string GetAssetPath(const std::string& asset_id) = 0;
  // The decoded image; it belongs to the cache and is shared, not copied.
  virtual base::Result<cv::Mat> GetImage(const std::string& asset_id) = 0;
};

}  // namespace types
