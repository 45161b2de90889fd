#include "internal/commands/atomic/read_text.h"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <opencv2/core.hpp>

#include "base/format.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/atomic/text_filter.h"
#include "internal/commands/core/command_log.h"
#include "internal/commands/core/property_parser.h"
#include "pkg/imageutils/tesseract/config.h"
#include "pkg/types/device.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"
#include "tools/tools.h"

namespace atomic {
namespace tess = imageutils::tesseract;

namespace {

types::ExecutionResult Failure(base::Error error) {
  return types::NewExecutionResult(types::WithError(std::move(error)));
}

std::string F1(double v) { return base::FormatFloatFixed(v, 1); }

// Toward zero, held within the int64 range (a coordinate of 1e30 is simply
// outside every screen).
int64_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}

// Several runs at once leave their crop at the same path: each writes a file
// of its own beside it and renames it into place, so that the path always
// holds one whole image.
base::Status SaveWhole(const imageutils::ImageUtils& utils, const cv::Mat& image, const std::string& path) {
  static std::atomic<uint64_t> next{0};
  const std::filesystem::path target(path);
  // The same extension: it tells the encoder the format.
  const std::filesystem::path temp =
      target.parent_path() /
      fmt::format(".{}.{}-{}{}", target.stem().string(), ::getpid(), next.fetch_add(1), target.extension().string());
  std::error_code ec;
  if (auto saved = utils.SaveMatToFile(image, temp.string()); !saved) {
    std::filesystem::remove(temp, ec);
    return saved;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return base::Fail(base::Errorf("failed to move image into place: {}", ec.message()));
  }
  return base::Ok();
}

// The crop as the OCR client takes it: its own continuous pixels of a depth
// and channel count the client can encode.
base::Result<cv::Mat> ForOCR(const cv::Mat& cropped) {
  const int depth = cropped.depth();
  const int channels = cropped.channels();
  if ((depth != CV_8U && depth != CV_16U) || (channels != 1 && channels != 3 && channels != 4)) {
    return base::Fail(base::Errorf("unsupported image type: depth {}, {} channels", depth, channels));
  }
  try {
    return cropped.clone();
  } catch (const std::exception& e) {
    return base::Fail(base::Error(e.what()));
  }
}

}  // namespace

std::vector<types::PropertyDefinition> ReadTextPropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  const std::string text(types::kPropertyString);
  return {
      {"inputSource", std::string(types::kPropertyOptionalString), false, "", StaticOrReferenceSource()},
      {"scanArea_x1", number, true, {}, StaticOrReferenceSource()},
      {"scanArea_y1", number, true, {}, StaticOrReferenceSource()},
      {"scanArea_x2", number, true, {}, StaticOrReferenceSource()},
      {"scanArea_y2", number, true, {}, StaticOrReferenceSource()},
      {"textFilter", text, false, std::string(kTextFilterNone), StaticSource()},
      {"filterPattern", text, false, "", StaticSource()},
      {"minValue", number, false, {}, StaticSource()},
      {"maxValue", number, false, {}, StaticSource()},
  };
}

ReadTextCommand::ReadTextCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                 types::PropertyMap properties, imageutils::ImageUtils* imageUtils,
                                 ToolPathFunc toolPath)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandReadText, std::move(errorConfig),
                       std::move(properties), {.Starting = {}}),
      imageUtils_(imageUtils),
      toolPath_(toolPath ? std::move(toolPath) : ToolPathFunc(tools::GetExecutablePath)) {}

std::optional<tess::OCRConfig> ReadTextCommand::OCROptions() const {
  if (!client_ || !*client_) return std::nullopt;
  return (*client_)->GetOCRConfig();
}

base::Result<ReadTextParams> ReadTextCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                           const core::CommandLog& log) {
  types::PropertyResolver& resolver = *ctx.Resolver;
  auto property = [&](const char* name) -> const types::Property& { return core::PropertyOf(properties_, name); };
  auto fail = [&](base::Error err, const char* line) -> base::Result<ReadTextParams> {
    log.Error(err, "{}", line);
    return base::Fail(std::move(err));
  };
  ReadTextParams p;

  struct Coordinate {
    const char* property;
    double* target;
    const char* line;
    const char* prefix;
  };
  const Coordinate coordinates[] = {
      {"scanArea_x1", &p.X1, "Invalid X1 coordinate", "invalid x1 coordinate: "},
      {"scanArea_y1", &p.Y1, "Invalid Y1 coordinate", "invalid y1 coordinate: "},
      {"scanArea_x2", &p.X2, "Invalid X2 coordinate", "invalid x2 coordinate: "},
      {"scanArea_y2", &p.Y2, "Invalid Y2 coordinate", "invalid y2 coordinate: "},
  };
  for (const Coordinate& c : coordinates) {
    auto value = resolver.ResolveFloat(ctx, property(c.property));
    if (!value) return fail(base::Error::Wrap(c.prefix, value.error()), c.line);
    *c.target = *value;
  }
  if (!(p.X1 < p.X2) || !(p.Y1 < p.Y2)) {
    return fail(base::Error("invalid coordinate range: (x1,y1) must be less than (x2,y2)"), "Invalid coordinate range");
  }

  p.InputSource = resolver.ResolveStringWithNull(ctx, property("inputSource")).value_or("");
  log.Debug("Input source: {}", p.InputSource);

  auto filter = resolver.ResolveString(ctx, property("textFilter"));
  if (!filter) return fail(base::Error::Wrap("invalid text filter: ", filter.error()), "Invalid text filter");
  p.TextFilter = std::move(*filter);
  log.Debug("Text filter: {}", p.TextFilter);

  if (p.TextFilter == kTextFilterNone) {
    log.Debug("No additional filter parameters required");
  } else if (p.TextFilter == kTextFilterPattern) {
    auto pattern = resolver.ResolveString(ctx, property("filterPattern"));
    if (!pattern || pattern->empty()) {
      return fail(base::Error("pattern is required for PATTERN filter"), "Missing required pattern");
    }
    // Compiled here only to refuse a bad pattern before the run goes on.
    if (auto compiled = CompilePattern(*pattern); !compiled) {
      log.Error(compiled.error(), "Invalid regex pattern");
      return base::Fail(base::Error::Wrap("invalid regex pattern: ", compiled.error()));
    }
    p.FilterPattern = std::move(*pattern);
    log.Debug("Filter pattern: {}", p.FilterPattern);
  } else if (p.TextFilter == kTextFilterFloatOnly || p.TextFilter == kTextFilterIntegerOnly) {
    // A bound the document leaves out has no default: it is not given, and
    // the resolver is not asked (it would record a failed resolution).
    auto bound = [&](const char* name) -> std::optional<double> {
      if (!properties_.contains(name)) return std::nullopt;
      auto value = resolver.ResolveFloat(ctx, property(name));
      if (!value) return std::nullopt;
      return *value;
    };
    if (auto min = bound("minValue")) {
      p.MinValue = *min;
      log.Debug("Min value: {}", base::FormatFloatFixed(p.MinValue, 6));
    } else {
      log.Debug("No min value specified");
    }
    if (auto max = bound("maxValue")) {
      p.MaxValue = *max;
      log.Debug("Max value: {}", base::FormatFloatFixed(p.MaxValue, 6));
    } else {
      log.Debug("No max value specified");
    }
    if (!std::isnan(p.MinValue) && !std::isnan(p.MaxValue) && p.MinValue > p.MaxValue) {
      return fail(base::Error("minValue cannot be greater than maxValue"), "Invalid min/max value range");
    }
  } else {
    return fail(base::Errorf("unsupported text filter: {}", p.TextFilter), "Unsupported text filter");
  }

  log.Debug("Successfully resolved parameters: scan area=({},{})-({},{}), filter={}", F1(p.X1), F1(p.Y1), F1(p.X2),
            F1(p.Y2), p.TextFilter);
  return p;
}

base::Status ReadTextCommand::initTesseract() {
  auto path = toolPath_();
  if (!path) return base::Fail(base::Error::Wrap("failed to get tesseract path: ", path.error()));
  if (!client_) {
    auto client = newClient_ ? newClient_(*path)
                             : tess::NewClient(*path, kOCRLanguage, "", kOCRTimeout, 0, tess::OutputType::kText);
    if (client) {
      client_.emplace(std::move(*client));
    } else {
      client_.emplace(base::Fail(base::Error::Wrap("failed to initialize tesseract: ", client.error())));
    }
  }
  if (!*client_) return base::Fail(client_->error());
  return base::Ok();
}

types::ExecutionResult ReadTextCommand::Execute(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");

  if (auto ready = initTesseract(); !ready) {
    log.Error(ready.error(), "Failed to initialize Tesseract");
    return Failure(base::Error::Wrap("failed to initialize tesseract: ", ready.error()));
  }
  log.Debug("Tesseract initialized successfully");
  // Resolution, the work below (Run) and the cache's end, as every kind.
  return ResolvingCommand::Execute(ctx);
}

types::ExecutionResult ReadTextCommand::Run(const types::ExecutionContext& ctx, const ReadTextParams& p,
                                            const core::CommandLog& log) {
  tess::Client& client = **client_;

  log.Debug("Configuring Tesseract");
  const bool numeric = p.TextFilter == kTextFilterFloatOnly || p.TextFilter == kTextFilterIntegerOnly;
  tess::OCRConfig options;
  if (p.TextFilter == kTextFilterFloatOnly) {
    log.Debug("Using float-only filter");
    options = tess::NewConfigWithFilter(tess::kFilterFloatOnly);
  } else if (p.TextFilter == kTextFilterIntegerOnly) {
    log.Debug("Using integer-only filter");
    options = tess::NewConfigWithFilter(tess::kFilterIntegerOnly);
  } else {
    log.Debug("Using no OCR filter");
    options = tess::NewConfigWithFilter(tess::kFilterNone);
  }
  if (numeric && (!std::isnan(p.MinValue) || !std::isnan(p.MaxValue))) {
    log.Debug("Setting higher confidence for min/max value validation");
    tess::ConfigBuilder(options).WithConfidence(85);
  }
  client.SetOCRConfig(std::move(options));

  log.Debug("Acquiring image");
  base::Result<types::Bytes> screen = base::Fail("no image");
  if (p.InputSource.empty()) {
    log.Debug("Capturing screen");
    screen = ctx.Device->CaptureScreen(ctx);
  } else {
    log.Debug("Using provided input source");
    screen = ctx.Resolver->ResolveImage(ctx, core::PropertyOf(properties_, "inputSource"));
  }
  if (!screen) {
    log.Error(screen.error(), "Failed to get image");
    return Failure(base::Error::Wrap("failed to get image: ", screen.error()));
  }

  log.Debug("Converting image to matrix");
  auto image = imageUtils_->BytesToMat(*screen);
  if (!image) {
    log.Error(image.error(), "Failed to convert image");
    return Failure(base::Error::Wrap("failed to convert image: ", image.error()));
  }

  log.Debug("Cropping image to scan area ({},{})-({},{})", F1(p.X1), F1(p.Y1), F1(p.X2), F1(p.Y2));
  auto cropped =
      imageUtils_->CropImage(*image, Truncate(p.X1), Truncate(p.Y1), Truncate(p.X2 - p.X1), Truncate(p.Y2 - p.Y1));
  if (!cropped) {
    log.Error(cropped.error(), "Failed to crop image");
    return Failure(base::Error::Wrap("failed to crop image: ", cropped.error()));
  }

  log.Debug("Converting cropped image for OCR");
  auto ocrImage = ForOCR(*cropped);
  if (!ocrImage) {
    log.Error(ocrImage.error(), "Failed to convert cropped image for OCR");
    return Failure(base::Error::Wrap("failed to convert cropped image for OCR: ", ocrImage.error()));
  }

  log.Debug("Saving cropped image for debugging");
  if (auto saved = SaveWhole(*imageUtils_, *cropped, croppedPath_); !saved) {
    log.Error(saved.error(), "Failed to save cropped image");
  }

  log.Debug("Performing OCR on cropped image");
  auto text = client.ImageToString(ctx, *ocrImage, kOCRLanguage);
  if (!text) {
    // A stop kills the recognition; the run then ends with the stop's reason.
    if (ctx.Done()) {
      base::Error err = ContextError(ctx);
      log.Error(err, "OCR failed");
      return Failure(std::move(err));
    }
    log.Error(text.error(), "OCR failed");
    return Failure(base::Error::Wrap("OCR failed: ", text.error()));
  }
  log.User("Read text: {}", *text);

  log.Debug("Applying {} filter", p.TextFilter);
  auto filtered = ApplyTextFilter(*text, p.TextFilter, p.FilterPattern, p.MinValue, p.MaxValue, patternPool_);
  if (!filtered) {
    log.Error(filtered.error(), "Filter failed");
    return Failure(base::Error::Wrap("filter failed: ", filtered.error()));
  }
  log.Info("Filtered text: {}", filtered->Display);

  log.Debug("Storing results in context");
  types::Storage& store = *ctx.Storage;
  const std::string block = ID();
  // A store failure is not the reading's failure.
  (void)store.Set(block, "text", filtered->Stored, types::kStorageString);
  (void)store.Set(block, "filteredText", filtered->Stored, types::kStorageString);
  (void)store.Set(block, "originalText", *text, types::kStorageString);
  (void)store.Set(
      block, "bounds",
      types::IntMap{{"x1", Truncate(p.X1)}, {"y1", Truncate(p.Y1)}, {"x2", Truncate(p.X2)}, {"y2", Truncate(p.Y2)}},
      types::kStorageBounds);

  log.Info("Text read successfully from coordinates ({},{}) to ({},{}): {}", F1(p.X1), F1(p.Y1), F1(p.X2), F1(p.Y2),
           filtered->Display);
  return types::NewExecutionResult();
}

std::string ReadTextCommand::String() const { return fmt::format("ReadTextCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<ReadTextCommand>> NewReadTextCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval) {
  return NewReadTextCommand(id, name, rawProperties, std::move(errorAction), std::move(errorTargetBlockId), maxRetries,
                            retryInterval, Vision{});
}

base::Result<std::shared_ptr<ReadTextCommand>> NewReadTextCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval,
                                                                  const Vision& vision) {
  types::ErrorConfig config{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
  auto properties =
      core::ParseKindProperties(ReadTextPropertyDefinitions(), rawProperties, "invalid read text command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  auto utils = ImagesOf(vision);
  if (!utils) return base::Fail(base::Error::Wrap("failed to initialize image recognition utils: ", utils.error()));
  auto command = std::make_shared<ReadTextCommand>(id, name, std::move(config), std::move(*properties), *utils);
  if (vision.NewOCRClient) command->SetOCRClientFunc(vision.NewOCRClient);
  return command;
}

}  // namespace atomic
