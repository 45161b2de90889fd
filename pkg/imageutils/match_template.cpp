// The template search of ImageUtils.
#include <exception>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/format.h"
#include "pkg/imageutils/diagnostics.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/match_steps.h"

namespace imageutils {
namespace {

constexpr float kDefaultThreshold = 0.8f;

float EffectiveThreshold(float threshold) { return threshold == 0 ? kDefaultThreshold : threshold; }

// OpenCV's matcher takes 8-bit unsigned and 32-bit float pixels only;
// anything else would end in an OpenCV fault and look like "no match".
bool MatchableDepth(int depth) { return depth == CV_8U || depth == CV_32F; }

bool Fits(const cv::Mat& source, const cv::Mat& templ) {
  return source.rows >= templ.rows && source.cols >= templ.cols;
}

// The steps of MatchTemplate; OpenCV faults escape as exceptions to the guard.
base::Result<MatchResult> MatchGuarded(const base::Context& ctx, const ImageUtils& utils, const cv::Mat& source,
                                       const cv::Mat& templ, float threshold) {
  threshold = EffectiveThreshold(threshold);
  if (threshold < 0 || threshold > 1) {
    return base::Fail(base::Errorf("threshold must be between 0 and 1, got {}", base::FormatFloatFixed(threshold, 6)));
  }
  auto valid = utils.ValidateMat(source);
  if (!valid) return base::Fail(base::Error::Wrap("invalid source image: ", valid.error()));
  valid = utils.ValidateMat(templ);
  if (!valid) return base::Fail(base::Error::Wrap("invalid template image: ", valid.error()));
  if (!Fits(source, templ)) {
    return base::Fail(base::Errorf("template size ({}x{}) exceeds source image size ({}x{})", templ.cols, templ.rows,
                                   source.cols, source.rows));
  }
  if (!MatchableDepth(source.depth())) {
    return base::Fail(
        base::Errorf("unsupported source image type {}: only 8-bit unsigned and 32-bit float "
                     "images can be matched",
                     cv::typeToString(source.type())));
  }

  LogDiagnostic(fmt::format("Matching template ({}x{}) against source ({}x{})", templ.cols, templ.rows, source.cols,
                            source.rows));

  // No copies of the caller's images: every step below only reads them, and
  // a step that changes pixels (depth, channels, layout) writes a new
  // matrix. Two copies of a screenshot cost a few milliseconds per search
  // (megabytes of fresh memory, faulted in page by page), enough to make
  // a search on one worker slower than one bare OpenCV call.
  cv::Mat work_templ = templ;
  if (templ.depth() != source.depth()) {
    // Only the depth changes; the channel count stays.
    cv::Mat converted;
    templ.convertTo(converted, source.type());
    work_templ = converted;
  }

  auto normalized = NormalizeChannelsShared(source, work_templ);
  if (!normalized) return base::Fail(base::Error::Wrap("failed to normalize image channels: ", normalized.error()));
  auto& [norm_source, norm_templ] = *normalized;
  if (!Fits(norm_source, norm_templ)) {
    return base::Fail(base::Errorf("normalized template size ({}x{}) exceeds normalized source size ({}x{})",
                                   norm_templ.cols, norm_templ.rows, norm_source.cols, norm_source.rows));
  }

  // A view into a larger image (a crop) is matched from a continuous copy.
  if (!norm_source.isContinuous()) norm_source = norm_source.clone();
  if (!norm_templ.isContinuous()) norm_templ = norm_templ.clone();
  return safeMatchTemplate(ctx, norm_source, norm_templ, threshold, utils.MatchWorkers());
}

}  // namespace

base::Result<MatchResult> ImageUtils::MatchTemplate(const base::Context& ctx, const cv::Mat& source,
                                                    const cv::Mat& templ, float threshold) const {
  // Every matrix made inside is released by its destructor on the way out,
  // also when OpenCV throws (on a worker too: the pool hands the fault back).
  try {
    return MatchGuarded(ctx, *this, source, templ, threshold);
  } catch (const cv::Exception& e) {
    LogDiagnostic(fmt::format("Recovered from panic in MatchTemplate: {}", e.what()));
  } catch (const std::exception& e) {
    LogDiagnostic(fmt::format("Recovered from panic in MatchTemplate: {}", e.what()));
  } catch (...) {
    LogDiagnostic("Recovered from panic in MatchTemplate: unknown exception");
  }
  return MatchResult{};
}

base::Result<MatchResult> ImageUtils::MatchTemplateFromBytes(const base::Context& ctx, std::string_view source,
                                                             const cv::Mat& templ, float threshold) const {
  threshold = EffectiveThreshold(threshold);
  auto decoded = BytesToMat(source);
  if (!decoded) return base::Fail(base::Error::Wrap("failed to load source image: ", decoded.error()));
  return MatchTemplate(ctx, *decoded, templ, threshold);
}

base::Result<MatchResult> ImageUtils::MatchTemplateFromFile(const base::Context& ctx, std::string_view source,
                                                            const std::string& template_path, float threshold) const {
  threshold = EffectiveThreshold(threshold);
  cv::Mat templ;
  try {
    templ = cv::imread(template_path, cv::IMREAD_UNCHANGED);
  } catch (const std::exception&) {
    templ.release();
  }
  if (templ.empty()) return base::Fail(base::Errorf("failed to load template from {}", template_path));
  return MatchTemplateFromBytes(ctx, source, templ, threshold);
}

base::Result<MatchResult> ImageUtils::MatchTemplate(const cv::Mat& source, const cv::Mat& templ,
                                                    float threshold) const {
  return MatchTemplate(base::Context::Background(), source, templ, threshold);
}

base::Result<MatchResult> ImageUtils::MatchTemplateFromBytes(std::string_view source, const cv::Mat& templ,
                                                             float threshold) const {
  return MatchTemplateFromBytes(base::Context::Background(), source, templ, threshold);
}

base::Result<MatchResult> ImageUtils::MatchTemplateFromFile(std::string_view source, const std::string& template_path,
                                                            float threshold) const {
  return MatchTemplateFromFile(base::Context::Background(), source, template_path, threshold);
}

}  // namespace imageutils
