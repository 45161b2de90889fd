// The engine's image utilities: encoded images to OpenCV matrices, crops,
// saving, and the template search on screenshots. One instance serves the
// whole process and every device run at once; apart from the temporary
// folder's lock the operations keep no shared state.
//
// Matrices are reference-counted: a matrix an operation returns is the
// caller's, and the crop of an image shares that image's pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <opencv2/core/mat.hpp>

#include "base/context.h"
#include "base/error.h"
#include "pkg/imageutils/match_result.h"

namespace imageutils {

class ImageUtils {
 public:
  // An empty `folder` means the system temporary folder, then "brackwell",
  // then "imageutils". The folder is created with its parents (mode 0755);
  // failure: "failed to create directory: <cause>".
  static base::Result<std::unique_ptr<ImageUtils>> New(const std::string& folder, int interpolation_mode, bool cleanup);

  ImageUtils(const ImageUtils&) = delete;
  ImageUtils& operator=(const ImageUtils&) = delete;

  const std::string& TempDir() const { return tempDir_; }
  int InterpolationMode() const { return interpolationMode_; }
  bool CleanupEnabled() const { return cleanup_; }

  // Decodes in unchanged mode: the image keeps its channel count (alpha
  // included) and depth. "empty bytes provided", "failed to decode bytes:
  // <cause>", "decoded image is empty".
  base::Result<cv::Mat> BytesToMat(std::string_view bytes) const;
  // Standard base64 with padding, then BytesToMat. "empty base64 string
  // provided", "failed to decode base64 string: <cause>".
  base::Result<cv::Mat> Base64ToMat(std::string_view text) const;

  // "nil Mat provided" for a null handle, "empty Mat provided" for a matrix
  // without pixels.
  base::Status ValidateMat(const cv::Mat* mat) const;
  base::Status ValidateMat(const cv::Mat& mat) const { return ValidateMat(&mat); }

  // A view of the rectangle (x, y, width, height) sharing the image's pixels.
  // A region ending exactly on the right or bottom edge is accepted.
  base::Result<cv::Mat> CropImage(const cv::Mat& image, int64_t x, int64_t y, int64_t width, int64_t height) const;

  // Writes the image, encoded by the path's extension, creating the folder
  // that holds it; an existing file is overwritten.
  base::Status SaveMatToFile(const cv::Mat& image, const std::string& path) const;
  // Writes the image as a new "image-*.png" in TempDir(); its full path.
  base::Result<std::string> SaveMatTemp(const cv::Mat& image);

  // Every position whose normalised correlation coefficient is at least
  // `threshold` (0 means 0.8), in scan order; see MatchResult. Neither image
  // is changed. An unexpected fault inside is logged on standard error and
  // gives an empty result and no error.
  //
  // The score map is computed in parts on the process's shared workers
  // (match_pool.h), at most MatchWorkers() parts: horizontal bands of the
  // matcher's own tiles, overlapping by the template's height - 1, cut at
  // tile columns too when there are more workers than tile rows (see
  // SplitScores). The parts are joined into the one map that is scanned, the
  // same floats one OpenCV call gives. `ctx` is tested before each part; a
  // search it stops gives its error ("context canceled"). OpenCV's own
  // thread setting (cv::setNumThreads) is left alone on purpose: its
  // matcher computes on the calling thread whatever the setting (measured:
  // one call takes the same time at 1 and 15 threads), and the setting is
  // process-wide, shared with decoding and colour conversion.
  base::Result<MatchResult> MatchTemplate(const base::Context& ctx, const cv::Mat& source, const cv::Mat& templ,
                                          float threshold) const;
  // Decodes the source first: "failed to load source image: <cause>".
  base::Result<MatchResult> MatchTemplateFromBytes(const base::Context& ctx, std::string_view source,
                                                   const cv::Mat& templ, float threshold) const;
  // Reads the template file in unchanged mode first: "failed to load
  // template from <path>".
  base::Result<MatchResult> MatchTemplateFromFile(const base::Context& ctx, std::string_view source,
                                                  const std::string& template_path, float threshold) const;
  // The same, never stopped.
  base::Result<MatchResult> MatchTemplate(const cv::Mat& source, const cv::Mat& templ, float threshold) const;
  base::Result<MatchResult> MatchTemplateFromBytes(std::string_view source, const cv::Mat& templ,
                                                   float threshold) const;
  base::Result<MatchResult> MatchTemplateFromFile(std::string_view source, const std::string& template_path,
                                                  float threshold) const;

  // How many parts (and so workers) one search uses at most; 0, the
  // default, means one per core. For measuring and for machines shared with
  // other work.
  void SetMatchWorkers(int workers) { matchWorkers_.store(workers < 0 ? 0 : workers, std::memory_order_relaxed); }
  int MatchWorkers() const { return matchWorkers_.load(std::memory_order_relaxed); }

  // Deletes TempDir() with everything in it when cleanup is enabled.
  base::Status Cleanup();

 private:
  ImageUtils(std::string temp_dir, int interpolation_mode, bool cleanup)
      : tempDir_(std::move(temp_dir)), interpolationMode_(interpolation_mode), cleanup_(cleanup) {}

  std::string tempDir_;
  int interpolationMode_;  // kept for callers; no operation reads it
  std::mutex mu_;          // a temporary file is never written while the folder is deleted
  bool cleanup_;
  std::atomic<int> matchWorkers_{0};
};

// The process-wide instance (temporary folder as New describes, linear
// interpolation, cleanup on), built on the first call. A failed construction
// is not retried: that call gets "failed to initialize ImageUtils: <cause>",
// every later one "failed to initialize ImageUtils".
base::Result<ImageUtils*> GetInstance();

}  // namespace imageutils
