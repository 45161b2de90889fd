/*
 * Searches a screen image for a template picture, optionally taps what it finds, and leaves the
 * outcome in storage under the block's id. The factory checks the raw properties against the
 * definitions and builds the command; ResolveFresh then turns the properties into validated
 * parameters, and Run relies on those checks without repeating them. Run obtains an image, matches
 * and groups, and in continuous mode repeats with new captures until something is found, the
 * time-out passes or the context ends. The objects found are capped, processed in order and only
 * then stored, so a failure on the way leaves storage unwritten.
 */
#include "internal/commands/atomic/find_object.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <thread>
#include <utility>

#include "base/format.h"
#include "internal/commands/atomic/object_grouping.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/asset.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"

namespace atomic {
namespace {

// The comparison is exact and case-sensitive: TopLeft does not match topLeft.
template <size_t N>
bool OneOf(const std::array<std::string_view, N>& set, const std::string& value) {
  for (std::string_view item : set) {
    if (item == value) return true;
  }
  return false;
}

// "[a b c]", as a list of texts prints.
template <size_t N>
std::string ListText(const std::array<std::string_view, N>& set) {
  return fmt::format("[{}]", fmt::join(set, " "));
}

// Bridges the two error styles here: the helpers return base::Result, while Run has to answer with
// an ExecutionResult.
types::ExecutionResult Failure(base::Error error) {
  return types::NewExecutionResult(types::WithError(std::move(error)));
}

}  // namespace

// The names here are the keys that ResolveFresh looks up, so a rename has to be made in both
// places. Only templatePath is marked true in the third column and has no default, and only
// imageSource accepts a reference as well as a static value; its empty default leads to a screen
// capture.
std::vector<types::PropertyDefinition> FindObjectPropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  const std::string text(types::kPropertyString);
  const std::string flag(types::kPropertyBool);
  return {
      {"imageSource", text, false, "", StaticOrReferenceSource()},
      {"templatePath", text, true, {}, StaticSource()},
      {"confidenceThreshold", std::string(types::kPropertyFloat), false, 0.8, StaticSource()},
      {"continuousMode", flag, false, false, StaticSource()},
      {"captureInterval", number, false, int64_t{500}, StaticSource()},
      {"timeout", number, false, int64_t{1000}, StaticSource()},
      {"autoClick", flag, false, false, StaticSource()},
      {"maxMatches", number, false, int64_t{1000}, StaticSource()},
      {"clickSettings", text, false, "center", StaticSource()},
      {"clickDelay", number, false, int64_t{100}, StaticSource()},
      {"clickType", text, false, "single", StaticSource()},
  };
}

// Any setting other than the four corners gives the middle, including center itself. Half the
// width is added to the left edge, which rounds odd sizes down towards the top left: for (10,20)
// to (35,50) the result is 10 + 25/2 = 22 and 20 + 30/2 = 35.
types::Point ClickPoint(const types::Rectangle& match, std::string_view clickSettings) {
  const int64_t l = match.Min.X;
  const int64_t t = match.Min.Y;
  const int64_t r = match.Max.X;
  const int64_t b = match.Max.Y;
  if (clickSettings == "topLeft") return {l, t};
  if (clickSettings == "topRight") return {r, t};
  if (clickSettings == "bottomLeft") return {l, b};
  if (clickSettings == "bottomRight") return {r, b};
  return {l + (r - l) / 2, t + (b - t) / 2};
}

base::Status performClick(types::Device& device, int64_t x, int64_t y, const std::string& /*clickType*/,
                          int64_t delayMs, const base::Context& ctx) {
  // A failed tap returns at once, without the pause. After a successful one the pause follows even
  // for the last object, so three objects take three pauses.
  if (auto tapped = device.Tap(ctx, x, y); !tapped) {
    return base::Fail(base::Wrapf(tapped.error(), "failed to tap detected object at ({},{}): ", x, y));
  }
  // A plain pause: a stop is noticed when the next object begins.
  std::this_thread::sleep_for(PauseDuration(delayMs));
  return base::Ok();
}

// The image utilities are held by plain pointer, so they have to outlive the command.
FindObjectCommand::FindObjectCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                     types::PropertyMap properties, imageutils::ImageUtils* imageUtils)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandFindObject, std::move(errorConfig),
                       std::move(properties)),
      imageUtils_(imageUtils) {}

// Checks run in order and the first failure ends the resolving, so at most one problem is reported
// per call. The log gets the detailed cause, while the returned error is the shorter text. In the
// checks that test both resolving and value, an empty OptionalError means the property did resolve
// but its value was not acceptable.
base::Result<FindObjectParams> FindObjectCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                               const core::CommandLog& log) {
  types::PropertyResolver& resolver = *ctx.Resolver;
  auto property = [&](const char* name) -> const types::Property& { return Property(name); };
  FindObjectParams p;

  const types::Property& templatePath = property("templatePath");
  auto assetID = resolver.ResolveString(ctx, templatePath);
  if (!assetID || assetID->empty()) {
    log.Error(assetID ? base::OptionalError() : assetID.error(), "Failed to resolve template path: {}",
              templatePath.String());
    return base::Fail("template path is required");
  }

  log.Debug("Getting template image: {}", *assetID);
  auto image = ctx.AssetDownloader->GetImage(*assetID);
  if (!image) {
    log.Error(image.error(), "Failed to get template image: {}", *assetID);
    return base::Fail(base::Error::Wrap("failed to get template image: ", image.error()));
  }
  // A flat template scores 1.0 at every place of every screen.
  if (!HasContrast(*image)) {
    base::Error err("template image has no contrast");
    log.Error(err, "Template image has no contrast");
    return base::Fail(std::move(err));
  }
  p.TemplateImage = *image;

  // Serves as a switch more than as a value: captureOrResolveImage only tests it for being empty.
  // A source that fails to resolve also becomes empty here, and the screen is captured instead.
  p.ImageSource = resolver.ResolveString(ctx, property("imageSource")).value_or("");

  const types::Property& confidence = property("confidenceThreshold");
  auto threshold = resolver.ResolveFloat(ctx, confidence);
  // Written as a negated range test so that NaN is refused too, since both of its comparisons are
  // false. 0 is refused and 1 is accepted.
  if (!threshold || !(*threshold > 0 && *threshold <= 1)) {
    log.Error(threshold ? base::OptionalError() : threshold.error(), "Failed to resolve confidence threshold: {}",
              confidence.String());
    return base::Fail("match confidence must be between 0 and 1");
  }
  p.ConfidenceThreshold = *threshold;

  // These four settings never fail the command: one that cannot be resolved becomes false or 0,
  // not the default from the definitions.
  p.ContinuousMode = resolver.ResolveBool(ctx, property("continuousMode")).value_or(false);
  p.CaptureInterval = resolver.ResolveInt(ctx, property("captureInterval")).value_or(0);
  p.Timeout = resolver.ResolveInt(ctx, property("timeout")).value_or(0);
  p.AutoClick = resolver.ResolveBool(ctx, property("autoClick")).value_or(false);

  const types::Property& maxMatchesProperty = property("maxMatches");
  auto maxMatches = resolver.ResolveInt(ctx, maxMatchesProperty);
  // Run casts this value to size_t when it trims the list, so a negative number has to be stopped
  // here.
  if (!maxMatches || *maxMatches <= 0) {
    log.Error(maxMatches ? base::OptionalError() : maxMatches.error(), "Failed to resolve max matches: {}",
              maxMatchesProperty.String());
    return base::Fail("max matches must be positive");
  }
  p.MaxMatches = *maxMatches;

  const types::Property& settingsProperty = property("clickSettings");
  auto settings = resolver.ResolveString(ctx, settingsProperty);
  // An unknown setting must be refused here, because ClickPoint would quietly treat it as the
  // middle.
  if (!settings || !OneOf(kClickSettings, *settings)) {
    log.Error(settings ? base::OptionalError() : settings.error(), "Failed to resolve click settings: {}",
              settingsProperty.String());
    return base::Fail(base::Errorf("click settings must be one of {}", ListText(kClickSettings)));
  }
  p.ClickSettings = std::move(*settings);

  p.ClickDelay = resolver.ResolveInt(ctx, property("clickDelay")).value_or(0);

  const types::Property& typeProperty = property("clickType");
  auto clickType = resolver.ResolveString(ctx, typeProperty);
  if (!clickType || !OneOf(kClickTypes, *clickType)) {
    log.Error(clickType ? base::OptionalError() : clickType.error(), "Failed to resolve click type: {}",
              typeProperty.String());
    return base::Fail(base::Errorf("click type must be one of {}", ListText(kClickTypes)));
  }
  p.ClickType = std::move(*clickType);

  log.Debug("Successfully resolved all parameters");
  return p;
}

base::Result<types::Bytes> FindObjectCommand::captureOrResolveImage(const FindObjectParams& params,
                                                                    const types::ExecutionContext& ctx) {
  if (ctx.Done()) return base::Fail(ContextError(ctx));
  core::CommandLog log(*ctx.Logger, Name());
  if (params.ImageSource.empty()) {
    log.Debug("Capturing screen");
    return ctx.Device->CaptureScreen(ctx);
  }
  log.Debug("Using provided image source");
  // The property is resolved a second time, now as image bytes; the string in params only told
  // that a source was given.
  return ctx.Resolver->ResolveImage(ctx, Property("imageSource"));
}

base::Result<types::DetectedObject> FindObjectCommand::processDetectedObject(const types::Rectangle& match, float score,
                                                                             const FindObjectParams& params,
                                                                             const types::ExecutionContext& ctx) {
  // Checked before each object, so a stop that arrives during the pause after one tap prevents the
  // next tap. Taps already made stay made.
  if (base::OptionalError err = ctx.Err()) return base::Fail(std::move(*err));
  types::DetectedObject object{match, ClickPoint(match, params.ClickSettings), score};
  if (!params.AutoClick) return object;

  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Auto-clicking at point ({},{})", object.Center.X, object.Center.Y);
  auto clicked = performClick(*ctx.Device, object.Center.X, object.Center.Y, params.ClickType, params.ClickDelay, ctx);
  if (!clicked) {
    log.Error(clicked.error(), "Failed to click detected object");
    return base::Fail(base::Error::Wrap("failed to click detected object: ", clicked.error()));
  }
  return object;
}

// The values x and y are the click point of the first object, so with topLeft they hold its corner
// and not its middle. On a miss both are 0, which could also be a real position; found and count
// tell the two apart.
void FindObjectCommand::updateStorageWithResults(const types::DetectedObjectList& objects, bool found,
                                                 const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  types::Storage& store = *ctx.Storage;
  const std::string block = ID();
  // A store failure is not the search's failure.
  if (objects.empty()) {
    log.Debug("Updating storage with no detected objects");
    (void)store.Set(block, "found", found, types::kStorageBool);
    (void)store.Set(block, "count", int64_t{0}, types::kStorageInt);
    (void)store.Set(block, "x", int64_t{0}, types::kStorageInt);
    (void)store.Set(block, "y", int64_t{0}, types::kStorageInt);
    return;
  }
  log.Debug("Updating storage with {} detected objects", objects.size());
  (void)store.Set(block, "detectedObjects", objects, types::kStorageDetectedObjects);
  (void)store.Set(block, "found", found, types::kStorageBool);
  (void)store.Set(block, "count", static_cast<int64_t>(objects.size()), types::kStorageInt);
  (void)store.Set(block, "x", objects.front().Center.X, types::kStorageInt);
  (void)store.Set(block, "y", objects.front().Center.Y, types::kStorageInt);
}

types::ExecutionResult FindObjectCommand::Run(const types::ExecutionContext& ctx, const FindObjectParams& p,
                                              const core::CommandLog& log) {
  log.Debug("Capturing or resolving initial image");
  auto screen = captureOrResolveImage(p, ctx);
  if (!screen) {
    log.Error(screen.error(), "Failed to get image");
    return Failure(base::Error::Wrap("failed to get image: ", screen.error()));
  }

  // The clock starts after the first image is in hand, so obtaining it does not use up the
  // time-out. With a time-out of 1000 ms, an interval of 500 ms and 200 ms of matching, and
  // captures taking no time, attempts begin at 0 and 700 ms. The next check comes at 1400 ms and
  // ends the search, so a run can last longer than the time-out.
  const base::Clock::time_point start = base::Clock::now();
  const base::Clock::duration timeout = PauseDuration(p.Timeout);
  log.User("Searching for objects...");

  std::vector<MatchedObject> objects;
  for (;;) {
    // The time-out is tested only here, at the start of an attempt.
    if (base::Clock::now() - start >= timeout) {
      log.User("Search timed out after {}", base::FormatDuration(base::Clock::now() - start));
      return Failure(
          base::Errorf("object detection timed out after {}", base::FormatDuration(base::Clock::now() - start)));
    }
    if (ctx.Done()) {
      log.Info("Context cancelled");
      return Failure(ContextError(ctx));
    }
    if (base::OptionalError err = ctx.Err()) {
      log.Error(err, "Context error");
      return Failure(std::move(*err));
    }

    log.Debug("Attempting to match template");
    // A stop ends the search between its bands, not after the whole screen.
    auto matched =
        imageUtils_->MatchTemplateFromBytes(ctx, *screen, p.TemplateImage, static_cast<float>(p.ConfidenceThreshold));
    // A matching error while the context still runs is only logged. The attempt then counts as one
    // without objects, and in continuous mode the next capture gets its turn.
    if (matched) {
      objects = GroupMatches(*matched);
    } else if (ctx.Done()) {
      log.Info("Context cancelled");
      return Failure(ContextError(ctx));
    } else {
      log.Error(matched.error(), "Template matching error");
    }
    if (!objects.empty()) break;

    // A single search that finds nothing is a normal outcome: found is stored as false and the
    // result carries no error. A time-out in continuous mode is a failure and stores nothing.
    if (!p.ContinuousMode) {
      log.User("No object detected");
      updateStorageWithResults({}, false, ctx);
      return types::NewExecutionResult();
    }
    log.Debug("No object detected, continuing in continuous mode");
    // This wait reports false when the context ends, so a stop is noticed here rather than after
    // the full interval.
    if (!ctx.WaitFor(PauseDuration(p.CaptureInterval))) {
      log.Info("Context cancelled during continuous mode");
      return Failure(ContextError(ctx));
    }
    log.Debug("Capture interval elapsed, capturing new screen");
    // Later attempts look at the device's screen, also when the first image came from imageSource.
    screen = ctx.Device->CaptureScreen(ctx);
    if (!screen) {
      log.Error(screen.error(), "Failed to capture screen");
      return Failure(base::Error::Wrap("failed to capture screen: ", screen.error()));
    }
  }

  log.Debug("Found {} matches", objects.size());
  // Trimming comes before processing, so it limits the taps as well as the stored list. With 5
  // objects and a limit of 2, the first two in grouping order are tapped and count is 2.
  if (static_cast<int64_t>(objects.size()) > p.MaxMatches) {
    log.Debug("Limiting to {} matches", p.MaxMatches);
    objects.resize(static_cast<size_t>(p.MaxMatches));
  }

  types::DetectedObjectList detected;
  detected.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); i++) {
    log.Debug("Processing detected object {}", i);
    // The first object that fails ends the run, and the objects after it are not tapped.
    auto object = processDetectedObject(objects[i].Rectangle, objects[i].Score, p, ctx);
    if (!object) {
      log.Error(object.error(), "Failed to process detected object");
      return Failure(object.error());
    }
    detected.push_back(*object);
  }

  log.Debug("Updating storage with results");
  // Reached only when every kept object was processed, so the stored list is complete and has at
  // least one entry.
  updateStorageWithResults(detected, true, ctx);
  if (p.AutoClick) {
    log.User("Found {} objects and clicked on all of them", detected.size());
  } else {
    log.User("Found {} objects", detected.size());
  }
  return types::NewExecutionResult();
}

std::string FindObjectCommand::String() const { return fmt::format("FindObjectCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<FindObjectCommand>> NewFindObjectCommand(const std::string& id, const std::string& name,
                                                                      const core::RawProperties& rawProperties,
                                                                      types::ErrorAction errorAction,
                                                                      std::string errorTargetBlockId,
                                                                      int64_t maxRetries,
                                                                      std::chrono::nanoseconds retryInterval) {
  // Passes a default-constructed Vision and leaves the rest to the overload below, so both ways of
  // building share the same checks.
  return NewFindObjectCommand(id, name, rawProperties, std::move(errorAction), std::move(errorTargetBlockId),
                              maxRetries, retryInterval, Vision{});
}

// Properties are parsed before the image utilities are fetched, so a bad property is the error
// reported when both would fail. Either failure returns before a command exists.
base::Result<std::shared_ptr<FindObjectCommand>> NewFindObjectCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const Vision& vision) {
  types::ErrorConfig config =
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval);
  auto properties = core::ParseKindProperties(FindObjectPropertyDefinitions(), rawProperties,
                                              "invalid find object command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  auto utils = ImagesOf(vision);
  if (!utils) return base::Fail(base::Error::Wrap("failed to get image recognition utils: ", utils.error()));
  return std::make_shared<FindObjectCommand>(id, name, std::move(config), std::move(*properties), *utils);
}

}  // namespace atomic
