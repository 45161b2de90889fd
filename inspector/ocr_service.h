// Region text recognition for the inspector's UI: the whole screenshot as
// base64 PNG, a rectangle, a language and a filter name in; the recognised
// text out. Every failure comes back inside the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/error.h"
#include "base/json.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"
#include "pkg/imageutils/tesseract/client.h"

namespace inspector {

struct OCRRegion {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

struct OCRRequest {
  std::string imageData;
  std::string language;
  std::string filter;
  int64_t x = 0, y = 0, width = 0, height = 0;
};
base::Result<OCRRequest> DecodeOCRRequest(const base::json::Node& node);

struct OCRResult {
  std::string text;
  bool success = false;
  std::string error;  // left out of the JSON when empty
  std::string language;
  OCRRegion region;
};
webview::Json ToJson(const OCRResult& result);

// A recognition that takes longer is stopped: one hung program would
// otherwise hold every later recognition behind the service's lock.
inline constexpr std::chrono::seconds kOcrTimeLimit{30};

class OCRService {
 public:
  static base::Result<std::unique_ptr<OCRService>> New(const std::string& tesseract_path,
                                                       internal::utils::Logger logger,
                                                       std::chrono::nanoseconds time_limit = kOcrTimeLimit);

  OCRResult ProcessOCR(const OCRRequest& request);
  base::Result<std::vector<std::string>> GetAvailableLanguages() const;

 private:
  OCRService(imageutils::tesseract::Client client, internal::utils::Logger logger)
      : client_(std::move(client)), logger_(std::move(logger)) {}

  imageutils::tesseract::Client client_;
  internal::utils::Logger logger_;
  mutable std::shared_mutex mu_;
};

// A copy of the rectangle as 8-bit four-channel pixels.
base::Result<cv::Mat> cropImage(const cv::Mat& image, int64_t x, int64_t y, int64_t width, int64_t height);

// The shared preset for a filter name (exact names; anything else: "NONE").
const imageutils::tesseract::OCRConfig& ocrFilterPreset(std::string_view filter);

}  // namespace inspector
