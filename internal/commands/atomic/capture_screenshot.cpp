#include "internal/commands/atomic/capture_screenshot.h"

#include <fmt/format.h>

#include <utility>

#include "internal/commands/core/command_log.h"
#include "internal/commands/core/property_parser.h"
#include "pkg/types/device.h"
#include "pkg/types/logger.h"
#include "pkg/types/storage.h"

namespace atomic {

CaptureImageCommand::CaptureImageCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                         types::PropertyMap properties, imageutils::ImageUtils* imageUtils)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandCaptureScreenshot, std::move(errorConfig),
                    std::move(properties)),
      imageUtils_(imageUtils) {}

base::Status CaptureImageCommand::Validate(const types::ExecutionContext& ctx) {
  core::CommandLog(*ctx.Logger, Name()).Debug("Validating capture image command");
  return base::Ok();
}

types::ExecutionResult CaptureImageCommand::Execute(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Initializing image utils");
  log.Info("Capturing screen image");

  auto png = ctx.Device->CaptureScreen(ctx);
  if (!png) {
    log.Error(png.error(), "Screen capture failed");
    return types::NewExecutionResult(types::WithError(base::Error::Wrap("failed to capture image: ", png.error())));
  }
  // Decoded only as a check; the matrix is dropped at once.
  if (auto decoded = imageUtils_->BytesToMat(*png); !decoded) {
    log.Error(decoded.error(), "Failed to convert image to matrix");
    return types::NewExecutionResult(
        types::WithError(base::Error::Wrap("failed to convert image to matrix: ", decoded.error())));
  }
  (void)ctx.Storage->Set(ID(), "image", types::Value::FromBytes(std::move(*png)), types::kStorageImage);
  log.Info("Successfully captured and processed screen image");
  return types::NewExecutionResult();
}

base::Status CaptureImageCommand::Cleanup(const types::ExecutionContext& ctx) {
  core::CommandLog(*ctx.Logger, Name()).Debug("Cleaning up stored image data");
  (void)ctx.Storage->DeleteKey(ID(), "image");
  return base::Ok();
}

std::string CaptureImageCommand::String() const { return fmt::format("CaptureImageCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<CaptureImageCommand>> NewCaptureImageCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return NewCaptureImageCommand(id, name, rawProperties, std::move(errorAction), std::move(errorTargetBlockId),
                                maxRetries, retryInterval, Vision{});
}

base::Result<std::shared_ptr<CaptureImageCommand>> NewCaptureImageCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const Vision& vision) {
  types::ErrorConfig config =
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval);
  auto properties = core::ParseKindProperties({}, rawProperties, "invalid capture image command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  auto utils = ImagesOf(vision);
  if (!utils) return base::Fail(base::Error::Wrap("failed to initialize image utils: ", utils.error()));
  return std::make_shared<CaptureImageCommand>(id, name, std::move(config), std::move(*properties), *utils);
}

}  // namespace atomic
