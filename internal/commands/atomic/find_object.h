// `find_object`: looks for a template image (an asset of the macro) on the
// device's screen, once or repeatedly until a time-out, stores what it found
// under its identifier and can tap every object found.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <opencv2/core/mat.hpp>

#include "base/context.h"
#include "base/error.h"
#include "internal/commands/atomic/vision.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/types/device.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"
#include "pkg/types/value.h"

namespace atomic {

// The accepted `clickSettings`, in order.
inline constexpr std::array<std::string_view, 5> kClickSettings = {"center", "topLeft", "topRight", "bottomLeft",
                                                                   "bottomRight"};
// The accepted `clickType`s, in order; every one clicks with one tap.
inline constexpr std::array<std::string_view, 3> kClickTypes = {"single", "double", "long"};

struct FindObjectParams {
  // Belongs to the asset cache; shared, never released here.
  cv::Mat TemplateImage;
  std::string ImageSource;
  double ConfidenceThreshold = 0;
  bool ContinuousMode = false;
  int64_t CaptureInterval = 0;  // milliseconds
  int64_t Timeout = 0;          // milliseconds
  bool AutoClick = false;
  int64_t MaxMatches = 0;
  std::string ClickSettings;
  int64_t ClickDelay = 0;  // milliseconds
  std::string ClickType;
};

// imageSource (""), templatePath (required, static), confidenceThreshold
// (0.8), continuousMode (false), captureInterval (500), timeout (1000),
// autoClick (false), maxMatches (1000), clickSettings ("center"),
// clickDelay (100), clickType ("single").
std::vector<types::PropertyDefinition> FindObjectPropertyDefinitions();

// The click point of a match rectangle for one of kClickSettings; the centre
// (integer halves) for any other text.
types::Point ClickPoint(const types::Rectangle& match, std::string_view clickSettings);

// One tap at (x, y), then a pause of `delayMs` that a stop does not shorten.
// "failed to tap detected object at (<x>,<y>): <cause>".
base::Status performClick(types::Device& device, int64_t x, int64_t y, const std::string& clickType, int64_t delayMs,
                          const base::Context& ctx);

// Validate resolves the parameters (fetching the template image) and keeps
// them for the Execute that follows: the search.
class FindObjectCommand : public core::ResolvingCommand<FindObjectParams> {
 public:
  FindObjectCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                    imageutils::ImageUtils* imageUtils);

  // "FindObjectCommand: <name> (<id>)".
  std::string String() const override;
  // The matcher and decoder it was built with.
  imageutils::ImageUtils* Images() const { return imageUtils_; }

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<FindObjectParams> resolveFindObjectParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<FindObjectParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const FindObjectParams& p,
                             const core::CommandLog& log) override;
  base::Result<types::Bytes> captureOrResolveImage(const FindObjectParams& params, const types::ExecutionContext& ctx);
  base::Result<types::DetectedObject> processDetectedObject(const types::Rectangle& match, float score,
                                                            const FindObjectParams& params,
                                                            const types::ExecutionContext& ctx);
  void updateStorageWithResults(const types::DetectedObjectList& objects, bool found,
                                const types::ExecutionContext& ctx);

  imageutils::ImageUtils* imageUtils_;
};

// Fails with "invalid find object command properties: <cause>" or "failed to
// get image recognition utils: <cause>".
base::Result<std::shared_ptr<FindObjectCommand>> NewFindObjectCommand(const std::string& id, const std::string& name,
                                                                      const core::RawProperties& rawProperties,
                                                                      types::ErrorAction errorAction,
                                                                      std::string errorTargetBlockId,
                                                                      int64_t maxRetries,
                                                                      std::chrono::nanoseconds retryInterval);
// The same with the matcher and OCR `vision` names (unset parts: the
// process-wide ones).
base::Result<std::shared_ptr<FindObjectCommand>> NewFindObjectCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const Vision& vision);

}  // namespace atomic
