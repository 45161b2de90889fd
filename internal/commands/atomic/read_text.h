// `read_text`: reads the text inside a rectangle of the device's screen with
// Tesseract, optionally keeps only a pattern's match or a number within
// bounds, and stores it under the command's identifier for later commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/commands/atomic/pattern_pool.h"
#include "internal/commands/atomic/vision.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/tesseract/client.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

// Where every execution leaves its cropped scan area, for debugging: the
// process's working folder.
inline constexpr char kCroppedImagePath[] = "cropped.png";
// The limit of one recognition.
inline constexpr std::chrono::seconds kOCRTimeout{30};
inline constexpr char kOCRLanguage[] = "eng";

struct ReadTextParams {
  // The scan area in pixels of the screen image.
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
  std::string InputSource;
  // "none", "pattern", "floatOnly" or "integerOnly".
  std::string TextFilter;
  std::string FilterPattern;
  // NaN: not given.
  double MinValue = std::numeric_limits<double>::quiet_NaN();
  double MaxValue = std::numeric_limits<double>::quiet_NaN();
};

// inputSource (""), scanArea_x1/y1/x2/y2 (required, static or reference),
// textFilter ("none"), filterPattern (""), minValue and maxValue (no default).
std::vector<types::PropertyDefinition> ReadTextPropertyDefinitions();

class ReadTextCommand : public core::ResolvingCommand<ReadTextParams> {
 public:
  // The Tesseract program's path, asked on every execution.
  using ToolPathFunc = std::function<base::Result<std::string>()>;

  // `toolPath` defaults to the carried program (tools::GetExecutablePath).
  ReadTextCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                  imageutils::ImageUtils* imageUtils, ToolPathFunc toolPath = {});

  // Captures, crops, recognises, filters and stores; a stop during the
  // recognition ends it with the context's own error.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // "ReadTextCommand: <name> (<id>)".
  std::string String() const override;
  // The matcher and decoder it was built with.
  imageutils::ImageUtils* Images() const { return imageUtils_; }

  const PatternPool& Patterns() const { return patternPool_; }
  // The options of the last execution, once the client exists.
  std::optional<imageutils::tesseract::OCRConfig> OCROptions() const;

  // For tests: another program path lookup, another file for the crop.
  void SetToolPath(ToolPathFunc toolPath) { toolPath_ = std::move(toolPath); }
  void SetCroppedImagePath(std::string path) { croppedPath_ = std::move(path); }
  // Another maker of the OCR client (see Vision); takes effect before the
  // first execution.
  void SetOCRClientFunc(OCRClientFunc newClient) { newClient_ = std::move(newClient); }

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<ReadTextParams> resolveReadTextParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<ReadTextParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work once the client is ready and the parameters resolved.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const ReadTextParams& p,
                             const core::CommandLog& log) override;
  // The path on every call; the client only the first time, its outcome
  // kept for good.
  base::Status initTesseract();

  imageutils::ImageUtils* imageUtils_;
  ToolPathFunc toolPath_;
  OCRClientFunc newClient_;
  std::string croppedPath_ = kCroppedImagePath;
  std::optional<base::Result<imageutils::tesseract::Client>> client_;
  PatternPool patternPool_;
};

// Fails with "invalid read text command properties: <cause>" or "failed to
// initialize image recognition utils: <cause>". No OCR client is made here.
base::Result<std::shared_ptr<ReadTextCommand>> NewReadTextCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval);
// The same with the matcher and OCR `vision` names (unset parts: the
// process-wide ones).
base::Result<std::shared_ptr<ReadTextCommand>> NewReadTextCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval,
                                                                  const Vision& vision);

}  // namespace atomic
