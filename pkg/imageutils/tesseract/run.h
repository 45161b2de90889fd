// One recognition run of the OCR program: a fresh temporary folder with the
// image (and, when the options need one, a generated configuration file),
// the program's command line, the run itself.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/context.h"
#include "base/error.h"
#include "pkg/imageutils/tesseract/config.h"

namespace imageutils::tesseract {

// A "tesseract_*" folder in the system temporary folder, deleted with
// everything in it when the owner goes, whatever way the call ends.
class TempDir {
 public:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  ~TempDir();
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// "failed to create temp directory: %w" when no folder can be made.
base::Result<TempDir> createTempDir();

// Writes `image` as PNG to "input.png" in `dir` and returns that path.
base::Result<std::string> saveImage(const std::string& dir, const cv::Mat& image);

// The command line after the image path and the outputs: the language, then
// the options' engine and segmentation modes and configuration names, then
// `config_path` when the options need a generated configuration file.
std::vector<std::string> buildOptionArgs(const std::string& language, const OCRConfig* options,
                                         const std::string& config_path);

// Whether `options` need the generated configuration file.
bool needsConfigFile(const OCRConfig* options);

// The generated configuration file's text: one "name value" line per
// variable, then the whitelist line when there is a whitelist.
std::string configFileText(const OCRConfig& options);

// Runs the program on `image` with `outputs` after the image path and
// returns its standard output. An exit other than 0 (a kill by `ctx`
// included) fails with the OCRError text.
base::Result<std::string> runOCR(const base::Context& ctx, const cv::Mat& image, const std::string& language,
                                 const std::vector<std::string>& outputs, const OCRConfig* options);

}  // namespace imageutils::tesseract
