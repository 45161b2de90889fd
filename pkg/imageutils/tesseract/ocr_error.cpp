/*
 * Turns a failed run's exit code and error output into a message and an error value.
 */
#include "pkg/imageutils/tesseract/ocr_error.h"

#include <string_view>

#include <fmt/format.h>

#include "pkg/imageutils/tesseract/text.h"

namespace imageutils::tesseract {

std::string OCRError::What() const {
  // Trimmed before the test, so that output of white space alone counts as none.
  std::string_view complaint = TrimSpace(Stderr);
  if (complaint.empty()) complaint = "unknown error";
  return fmt::format("tesseract error (code {}): {}", Code, complaint);
}

base::Error OCRError::ToError(base::ErrorKind kind) const { return base::Error(What(), kind); }

}  // namespace imageutils::tesseract
