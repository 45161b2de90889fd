// What the image commands (capture_screenshot, find_object, read_text) see
// and read with, handed to them when they are built. An unset part is the
// process-wide default, so a registry or a test may hand its own matcher or
// OCR while every other caller keeps the shared instances.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/tesseract/client.h"

namespace atomic {

// Makes read_text's OCR client from the Tesseract program's path.
using OCRClientFunc = std::function<base::Result<imageutils::tesseract::Client>(const std::string& programPath)>;

struct Vision {
  // Decoding, cropping and template matching; null: imageutils::GetInstance().
  imageutils::ImageUtils* Images = nullptr;
  // Unset: a client of the program at that path with the command's own
  // language, time-out and output settings.
  OCRClientFunc NewOCRClient = {};
};

// `vision.Images`, or the process-wide instance (its error as it comes).
inline base::Result<imageutils::ImageUtils*> ImagesOf(const Vision& vision) {
  if (vision.Images != nullptr) return vision.Images;
  return imageutils::GetInstance();
}

}  // namespace atomic
