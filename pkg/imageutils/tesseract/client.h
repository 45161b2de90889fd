// The OCR client: recognises text in an image by running the Tesseract
// program once per request in a fresh temporary folder, under the client's
// time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/context.h"
#include "base/error.h"
#include "pkg/imageutils/tesseract/config.h"
#include "pkg/imageutils/tesseract/ocr_error.h"
#include "pkg/imageutils/tesseract/parse.h"
#include "pkg/imageutils/tesseract/program.h"

namespace imageutils::tesseract {

enum class OutputType : int {
  kText = 0,
  kBytes = 1,
  kTSV = 2,
};

struct Config {
  std::string TesseractPath;  // as given to NewClient; the process-wide program is what runs
  std::string Language;       // kept as given; the operations take their language per call
  std::string ConfigFile;
  std::chrono::nanoseconds Timeout{0};  // one program run; zero or less: no limit
  int Nice = 0;
  ::imageutils::tesseract::OutputType OutputType = ::imageutils::tesseract::OutputType::kText;
};

// An extra output format: the variable setting that switches it on and the
// oldest program version that writes it.
struct SupportedExtension {
  std::string config;
  std::string version;
};

// The formats ImageToExtension writes, by file extension.
const std::map<std::string, SupportedExtension>& SupportedExtensions();

// What ImageToOutput gives by kind: text, bytes or a TSV table.
using Output = std::variant<std::string, std::vector<uint8_t>, TSVTable>;

// Images are OpenCV matrices of 8 or 16 bits with 1, 3 (BGR) or 4 (BGRA)
// channels; an empty matrix is no image and fails with "nil image".
class Client {
 public:
  const Config& GetConfig() const { return config_; }
  // The options every recognition uses from now on; none until set.
  void SetOCRConfig(OCRConfig config) { ocrConfig_ = std::move(config); }
  const std::optional<OCRConfig>& GetOCRConfig() const { return ocrConfig_; }

  // The program's standard output, unchanged.
  base::Result<std::string> ImageToString(const cv::Mat& image, const std::string& language) const;
  // As above, also ended by `ctx` (a stopped run kills its recognition).
  base::Result<std::string> ImageToString(const base::Context& ctx, const cv::Mat& image,
                                          const std::string& language) const;
  base::Result<Output> ImageToOutput(const cv::Mat& image, const std::string& language, OutputType kind) const;
  // The program writes its text to `output_base` plus ".txt".
  base::Status ImageToFile(const cv::Mat& image, const std::string& language, const std::string& output_base) const;
  // The output file of the format `extension` ("hocr", "xml", "tsv", "pdf") as text.
  base::Result<std::string> ImageToExtension(const cv::Mat& image, const std::string& language,
                                             const std::string& extension) const;
  // The character boxes of a box-file run, without the client's options.
  base::Result<std::vector<Box>> ImageToBoxes(const cv::Mat& image, const std::string& language) const;

 private:
  friend base::Result<Client> NewClient(const std::string&, const std::string&, const std::string&,
                                        std::chrono::nanoseconds, int, OutputType);
  explicit Client(Config config) : config_(std::move(config)) {}

  // A context under the client's time limit, from `parent`.
  base::Context RunContext(const base::Context& parent) const;
  const OCRConfig* Options() const { return ocrConfig_ ? &*ocrConfig_ : nullptr; }

  Config config_;
  std::optional<OCRConfig> ocrConfig_;
};

// A non-empty `tesseract_path` becomes the process-wide program first; then
// the program's version is checked. The first error of those is returned.
base::Result<Client> NewClient(const std::string& tesseract_path, const std::string& language,
                               const std::string& config_file, std::chrono::nanoseconds timeout, int nice,
                               OutputType output_type);

}  // namespace imageutils::tesseract
