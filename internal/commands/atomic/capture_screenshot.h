// `capture_screenshot`: one screenshot of the device, checked to decode and
// kept in the store under the command's identifier and the key "image" until
// the command's Cleanup, which the interpreter runs right after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "internal/commands/atomic/vision.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

class CaptureImageCommand : public core::ParsedCommand {
 public:
  CaptureImageCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                      imageutils::ImageUtils* imageUtils);

  base::Status Validate(const types::ExecutionContext& ctx) override;
  // Captures, checks that the PNG decodes, stores its bytes (code 5).
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Removes the stored capture; never fails.
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "CaptureImageCommand: <name> (<id>)".
  std::string String() const override;
  // The matcher and decoder it was built with.
  imageutils::ImageUtils* Images() const { return imageUtils_; }

 private:
  imageutils::ImageUtils* imageUtils_;
};

// Fails with "invalid capture image command properties: <cause>" or "failed
// to initialize image utils: <cause>".
base::Result<std::shared_ptr<CaptureImageCommand>> NewCaptureImageCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);
// The same with the matcher and OCR `vision` names (unset parts: the
// process-wide ones).
base::Result<std::shared_ptr<CaptureImageCommand>> NewCaptureImageCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const Vision& vision);

}  // namespace atomic
