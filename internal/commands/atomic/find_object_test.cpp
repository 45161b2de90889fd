#include "internal/commands/atomic/find_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/stop_after.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/commands/atomic/testing/expect.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"
#include "internal/commands/atomic/testing/vision.h"
#include "pkg/imageutils/image_utils.h"

namespace atomic {
namespace {

using testing::ButtonTemplate;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeAssets;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::Number;
using testing::Raw;
using testing::Screen;
using testing::Static;
using testing::Text;

core::RawProperty Flag(std::string name, bool value) { return Static(std::move(name), "boolean", value); }

// A run whose asset "15" is the button and whose screen shows `screen`.
struct Search {
  explicit Search(types::Bytes screen = {}) {
    assets->Put("15", ButtonTemplate());
    run.ctx.AssetDownloader = assets;
    SetScreens({std::move(screen)});
  }
  // Successive captures give these screens; the last one repeats.
  void SetScreens(std::vector<types::Bytes> screens) {
    auto shared = std::make_shared<std::vector<types::Bytes>>(std::move(screens));
    auto next = std::make_shared<size_t>(0);
    run.device->capture_screen = [shared, next](const base::Context&) -> base::Result<types::Bytes> {
      size_t i = std::min(*next, shared->size() - 1);
      ++*next;
      return (*shared)[i];
    };
  }
  int Captures() const {
    int n = 0;
    for (const std::string& call : run.device->Calls()) n += call == "CaptureScreen";
    return n;
  }
  std::vector<std::string> Taps() const {
    std::vector<std::string> taps;
    for (const std::string& call : run.device->Calls()) {
      if (call.rfind("Tap", 0) == 0) taps.push_back(call);
    }
    return taps;
  }
  types::Value Stored(const std::string& key) const {
    auto v = run.store->Get("f1", key);
    return v ? v->Value : types::Value();
  }
  types::StorageType StoredType(const std::string& key) const {
    auto v = run.store->Get("f1", key);
    return v ? v->Type : -1;
  }

  std::shared_ptr<FakeAssets> assets = std::make_shared<FakeAssets>();
  testing::RunContext run;
};

std::shared_ptr<FindObjectCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewFindObjectCommand("f1", "Find", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

// Validate then Execute, as the interpreter runs a command.
types::ExecutionResult ValidateAndExecute(FindObjectCommand& cmd, const types::ExecutionContext& ctx) {
  if (auto valid = cmd.Validate(ctx); !valid) return types::NewExecutionResult(types::WithError(valid.error()));
  return cmd.Execute(ctx);
}

TEST(FindObjectTest, PropertyTable) {
  using Row = testing::DefinitionRow;
  const std::vector<std::string> s{"static"};
  const std::vector<Row> want = {
      {"imageSource", "string", false, "", {"static", "reference"}},
      {"templatePath", "string", true, {}, s},
      {"confidenceThreshold", "float", false, 0.8, s},
      {"continuousMode", "bool", false, false, s},
      {"captureInterval", "number", false, int64_t{500}, s},
      {"timeout", "number", false, int64_t{1000}, s},
      {"autoClick", "bool", false, false, s},
      {"maxMatches", "number", false, int64_t{1000}, s},
      {"clickSettings", "string", false, "center", s},
      {"clickDelay", "number", false, int64_t{100}, s},
      {"clickType", "string", false, "single", s},
  };
  testing::ExpectDefinitions(FindObjectPropertyDefinitions(), want);

  auto cmd = Build({Text("templatePath", "15")});
  EXPECT_EQ(cmd->Type(), "find_object");
  EXPECT_TRUE(cmd->Properties().empty());
  EXPECT_EQ(cmd->String(), "FindObjectCommand: Find (f1)");
  EXPECT_EQ(cmd->ParsedProperties().size(), 11u);
}

TEST(FindObjectTest, ConstructionErrors) {
  auto missing = NewFindObjectCommand("f1", "Find", Raw({}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "invalid find object command properties: required property missing: templatePath");

  auto referenced = NewFindObjectCommand(
      "f1", "Find",
      Raw({Text("templatePath", "15"), core::MakeRawProperty("timeout", "number", "reference", {}, "c0", "t")}), "stop",
      "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(referenced);
  EXPECT_EQ(referenced.error().What(),
            "invalid find object command properties: invalid source type for property timeout: reference");
}

TEST(FindObjectTest, ParameterErrors) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;  // the ERROR entry
  };
  const std::vector<Case> cases = {
      {{Text("templatePath", "")},
       "template path is required",
       "ERROR [Find] Failed to resolve template path: Property{Name: templatePath, Type: string, Source: {Type: "
       "static, "
       "Value: }}"},
      {{Text("templatePath", "99")},
       "failed to get template image: failed to read image from path: /assets/99",
       "ERROR [Find] Failed to get template image: 99: failed to read image from path: /assets/99"},
      {{Text("templatePath", "flat")},
       "template image has no contrast",
       "ERROR [Find] Template image has no contrast: template image has no contrast"},
      {{Text("templatePath", "15"), Number("confidenceThreshold", 0)},
       "match confidence must be between 0 and 1",
       "ERROR [Find] Failed to resolve confidence threshold: Property{Name: confidenceThreshold, Type: number, Source: "
       "{Type: static, Value: 0}}"},
      {{Text("templatePath", "15"), Number("confidenceThreshold", 1.5)},
       "match confidence must be between 0 and 1",
       ""},
      {{Text("templatePath", "15"), Text("confidenceThreshold", "high")},
       "match confidence must be between 0 and 1",
       ""},
      {{Text("templatePath", "15"), Number("maxMatches", 0)}, "max matches must be positive", ""},
      {{Text("templatePath", "15"), Text("clickSettings", "Center")},
       "click settings must be one of [center topLeft topRight bottomLeft bottomRight]",
       "ERROR [Find] Failed to resolve click settings: Property{Name: clickSettings, Type: string, Source: {Type: "
       "static, Value: Center}}"},
      {{Text("templatePath", "15"), Text("clickType", "triple")}, "click type must be one of [single double long]", ""},
  };
  for (const Case& c : cases) {
    Search search;
    search.assets->Put("flat", cv::Mat(20, 40, CV_8UC3, cv::Scalar(10, 80, 200)));
    auto cmd = Build(c.properties);
    auto valid = cmd->Validate(search.run.ctx);
    ASSERT_FALSE(valid) << c.error;
    EXPECT_EQ(valid.error().What(), c.error);
    EXPECT_FALSE(cmd->HasResolvedParams());
    if (!c.line.empty()) {
      EXPECT_THAT(search.run.Lines(), Contains(c.line));
    }
    EXPECT_EQ(search.Captures(), 0);
  }

  // 1 itself is a valid confidence, and a template with contrast in one
  // channel only is not flat.
  Search search;
  cv::Mat oneChannel(20, 40, CV_8UC3, cv::Scalar(10, 80, 200));
  oneChannel.at<cv::Vec3b>(3, 3)[1] = 81;
  search.assets->Put("faint", oneChannel);
  EXPECT_TRUE(Build({Text("templatePath", "15"), Number("confidenceThreshold", 1)})->Validate(search.run.ctx));
  EXPECT_TRUE(Build({Text("templatePath", "faint")})->Validate(search.run.ctx));
}

TEST(FindObjectTest, ClickPoints) {
  const types::Rectangle r{{100, 50}, {140, 70}};
  EXPECT_EQ(ClickPoint(r, "center"), (types::Point{120, 60}));
  EXPECT_EQ(ClickPoint(r, "topLeft"), (types::Point{100, 50}));
  EXPECT_EQ(ClickPoint(r, "topRight"), (types::Point{140, 50}));
  EXPECT_EQ(ClickPoint(r, "bottomLeft"), (types::Point{100, 70}));
  EXPECT_EQ(ClickPoint(r, "bottomRight"), (types::Point{140, 70}));
  EXPECT_EQ(ClickPoint({{100, 50}, {141, 71}}, "center"), (types::Point{120, 60}));
}

TEST(FindObjectTest, OneButtonIsOneObjectTappedOnce) {
  // The matcher accepts a cluster of cells around the button...
  types::Bytes screen = Screen(ButtonTemplate(), {{100, 50}});
  auto cells = (*imageutils::GetInstance())->MatchTemplateFromBytes(screen, ButtonTemplate(), 0.8f);
  ASSERT_TRUE(cells);
  ASSERT_GT(cells->Matches.size(), 1u);

  // ...which is one object, tapped once at its best position.
  Search search(screen);
  auto cmd = Build({Text("templatePath", "15"), Flag("autoClick", true), Number("clickDelay", 0)});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(search.Taps(), ElementsAre("Tap 120 60"));
  EXPECT_EQ(search.Stored("count"), types::Value(int64_t{1}));
  EXPECT_THAT(search.run.Lines(), Contains("USER [Find] Found 1 objects and clicked on all of them"));
  EXPECT_THAT(search.run.Lines(), Contains("DEBUG [Find] Found 1 matches"));
}

TEST(FindObjectTest, ObjectsAreTappedOnceEachUpToMaxMatches) {
  struct Case {
    std::vector<cv::Point> at;
    double maxMatches;
    std::string clickSettings;
    std::vector<std::string> taps;
  };
  const std::vector<Case> cases = {
      {{{20, 30}, {200, 30}, {110, 150}}, 1000, "center", {"Tap 40 40", "Tap 220 40", "Tap 130 160"}},
      {{{20, 30}, {200, 30}, {110, 150}}, 2, "center", {"Tap 40 40", "Tap 220 40"}},
      // Touching buttons are still two objects.
      {{{100, 50}, {140, 50}}, 1000, "center", {"Tap 120 60", "Tap 160 60"}},
      {{{100, 50}}, 1000, "topLeft", {"Tap 100 50"}},
      {{{100, 50}}, 1000, "topRight", {"Tap 140 50"}},
      {{{100, 50}}, 1000, "bottomLeft", {"Tap 100 70"}},
      {{{100, 50}}, 1000, "bottomRight", {"Tap 140 70"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taps.front());
    Search search(Screen(ButtonTemplate(), c.at));
    auto cmd = Build({Text("templatePath", "15"), Flag("autoClick", true), Number("clickDelay", 0),
                      Number("maxMatches", c.maxMatches), Text("clickSettings", c.clickSettings),
                      Text("clickType", "double")});
    auto result = ValidateAndExecute(*cmd, search.run.ctx);
    ASSERT_TRUE(result.Success) << result.Error->What();
    EXPECT_THAT(search.Taps(), ElementsAreArray(c.taps));
    EXPECT_EQ(search.Stored("count"), types::Value(static_cast<int64_t>(c.taps.size())));
    const auto* objects = search.Stored("detectedObjects").AsDetectedObjects();
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->size(), c.taps.size());
  }
}

TEST(FindObjectTest, StoresTheObjectsFound) {
  Search search(Screen(ButtonTemplate(), {{200, 30}, {20, 150}}));
  auto cmd = Build({Text("templatePath", "15")});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_TRUE(search.Taps().empty());

  const auto* objects = search.Stored("detectedObjects").AsDetectedObjects();
  ASSERT_NE(objects, nullptr);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].Rectangle, (types::Rectangle{{200, 30}, {240, 50}}));
  EXPECT_EQ((*objects)[0].Center, (types::Point{220, 40}));
  EXPECT_EQ((*objects)[1].Rectangle, (types::Rectangle{{20, 150}, {60, 170}}));
  for (const auto& o : *objects) EXPECT_NEAR(o.Score, 1.0f, 1e-3);
  EXPECT_EQ(search.StoredType("detectedObjects"), 6);
  EXPECT_EQ(search.Stored("found"), types::Value(true));
  EXPECT_EQ(search.StoredType("found"), 4);
  EXPECT_EQ(search.Stored("count"), types::Value(int64_t{2}));
  EXPECT_EQ(search.Stored("x"), types::Value(int64_t{220}));
  EXPECT_EQ(search.Stored("y"), types::Value(int64_t{40}));
  EXPECT_EQ(search.StoredType("x"), 1);

  EXPECT_FALSE(cmd->HasResolvedParams());
  EXPECT_THAT(
      search.run.Lines(),
      ElementsAre("DEBUG [Find] Validating command", "DEBUG [Find] Resolving parameters",
                  "DEBUG [Find] Getting template image: 15", "DEBUG [Find] Successfully resolved all parameters",
                  "DEBUG [Find] Starting execution", "DEBUG [Find] Using cached parameters",
                  "DEBUG [Find] Capturing or resolving initial image", "DEBUG [Find] Capturing screen",
                  "USER [Find] Searching for objects...", "DEBUG [Find] Attempting to match template",
                  "DEBUG [Find] Found 2 matches", "DEBUG [Find] Processing detected object 0",
                  "DEBUG [Find] Processing detected object 1", "DEBUG [Find] Updating storage with results",
                  "DEBUG [Find] Updating storage with 2 detected objects", "USER [Find] Found 2 objects",
                  "DEBUG [Find] Clearing resolved parameters"));
}

TEST(FindObjectTest, NoMatchIsASuccessThatKeepsEarlierObjects) {
  Search search(Screen(ButtonTemplate(), {}));
  ASSERT_TRUE(search.run.store->Set("f1", "detectedObjects", types::DetectedObjectList{{}}, 6));
  auto cmd = Build({Text("templatePath", "15")});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_EQ(search.Stored("found"), types::Value(false));
  EXPECT_EQ(search.Stored("count"), types::Value(int64_t{0}));
  EXPECT_EQ(search.Stored("x"), types::Value(int64_t{0}));
  EXPECT_EQ(search.Stored("y"), types::Value(int64_t{0}));
  EXPECT_EQ(search.Stored("detectedObjects"), types::Value(types::DetectedObjectList{{}}));
  EXPECT_THAT(search.run.Lines(), Contains("USER [Find] No object detected"));
  EXPECT_THAT(search.run.Lines(), Contains("DEBUG [Find] Updating storage with no detected objects"));
}

TEST(FindObjectTest, TemplateLargerThanTheScreenIsAMatchingErrorNotAFailure) {
  Search search(Screen(ButtonTemplate(), {}, 30, 15));
  auto cmd = Build({Text("templatePath", "15")});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(
      search.run.Lines(),
      Contains("ERROR [Find] Template matching error: template size (40x20) exceeds source image size (30x15)"));
  EXPECT_EQ(search.Stored("found"), types::Value(false));
}

TEST(FindObjectTest, ContinuousModeFindsTheTargetOnTheThirdScreenshot) {
  Search search;
  search.SetScreens({Screen(ButtonTemplate(), {}), Screen(ButtonTemplate(), {}), Screen(ButtonTemplate(), {{60, 60}})});
  auto cmd = Build({Text("templatePath", "15"), Flag("continuousMode", true), Number("captureInterval", 5),
                    Number("timeout", 60000)});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_EQ(search.Captures(), 3);
  EXPECT_EQ(search.Stored("x"), types::Value(int64_t{80}));
  auto lines = search.run.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "DEBUG [Find] No object detected, continuing in continuous mode"),
            2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "DEBUG [Find] Capture interval elapsed, capturing new screen"), 2);
}

TEST(FindObjectTest, TimeOut) {
  // Zero: timed out at the first check, before any matching.
  Search now(Screen(ButtonTemplate(), {{60, 60}}));
  auto result = ValidateAndExecute(*Build({Text("templatePath", "15"), Number("timeout", 0)}), now.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_THAT(result.Error->What(), MatchesRegex("object detection timed out after [0-9.]+(ns|µs|ms|s)"));
  EXPECT_THAT(now.run.Lines(), Not(Contains("DEBUG [Find] Attempting to match template")));
  EXPECT_EQ(now.Captures(), 1);

  // Continuous attempts until the time is up; a non-numeric interval means
  // no pause between them.
  Search later(Screen(ButtonTemplate(), {}));
  auto cmd = Build({Text("templatePath", "15"), Flag("continuousMode", true), Text("captureInterval", "soon"),
                    Number("timeout", 30)});
  result = ValidateAndExecute(*cmd, later.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_THAT(result.Error->What(), HasSubstr("object detection timed out after "));
  auto lines = later.run.Lines();
  ASSERT_GE(later.Captures(), 2);
  bool logged = false;
  for (const std::string& line : lines) logged |= line.rfind("USER [Find] Search timed out after ", 0) == 0;
  EXPECT_TRUE(logged);
  EXPECT_EQ(lines.back(), "DEBUG [Find] Clearing resolved parameters");
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(FindObjectTest, StopDuringTheCaptureIntervalEndsWithTheContextError) {
  Search search(Screen(ButtonTemplate(), {}));
  auto cmd = Build({Text("templatePath", "15"), Flag("continuousMode", true), Number("captureInterval", 60000),
                    Number("timeout", 120000)});
  base::testing::StopAfter(search.run.ctx, std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_THAT(search.run.Lines(), Contains("INFO [Find] Context cancelled during continuous mode"));
}

TEST(FindObjectTest, StoppedBeforeTheFirstImage) {
  Search search(Screen(ButtonTemplate(), {{60, 60}}));
  auto cmd = Build({Text("templatePath", "15")});
  ASSERT_TRUE(cmd->Validate(search.run.ctx));
  search.run.Stop();
  auto result = cmd->Execute(search.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to get image: context canceled");
  EXPECT_EQ(search.Captures(), 0);
}

TEST(FindObjectTest, TapFailureEndsTheCommand) {
  Search search(Screen(ButtonTemplate(), {{20, 30}, {200, 30}}));
  search.run.device->tap = [](const base::Context&) -> base::Status { return base::Fail("device offline"); };
  auto cmd = Build({Text("templatePath", "15"), Flag("autoClick", true), Number("clickDelay", 0)});
  auto result = ValidateAndExecute(*cmd, search.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(),
            "failed to click detected object: failed to tap detected object at (40,40): device offline");
  EXPECT_THAT(search.Taps(), ElementsAre("Tap 40 40"));
  EXPECT_THAT(search.run.Lines(),
              Contains("ERROR [Find] Failed to click detected object: failed to tap detected object at (40,40): device "
                       "offline"));
  EXPECT_FALSE(search.run.store->Get("f1", "found"));
}

TEST(FindObjectTest, ImageSources) {
  // A capture failure of the first image.
  Search failing;
  failing.run.device->capture_screen = [](const base::Context&) -> base::Result<types::Bytes> {
    return base::Fail("screencap failed");
  };
  auto result = ValidateAndExecute(*Build({Text("templatePath", "15")}), failing.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to get image: screencap failed");

  // A named source goes to the resolver, which has no image kind to give.
  Search named(Screen(ButtonTemplate(), {{60, 60}}));
  result = ValidateAndExecute(*Build({Text("templatePath", "15"), Text("imageSource", "shot1")}), named.run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to get image: image property must be dynamic");
  EXPECT_EQ(named.Captures(), 0);
}

TEST(FindObjectTest, EachExecutionResolvesAfresh) {
  Search search(Screen(ButtonTemplate(), {{60, 60}}));
  auto cmd = Build({Text("templatePath", "15")});
  ASSERT_TRUE(ValidateAndExecute(*cmd, search.run.ctx).Success);
  search.run.log->Clear();
  ASSERT_TRUE(cmd->Execute(search.run.ctx).Success);
  EXPECT_THAT(search.run.Lines(), Contains("DEBUG [Find] Resolving parameters"));
  EXPECT_THAT(search.run.Lines(), Not(Contains("DEBUG [Find] Using cached parameters")));
}

}  // namespace
}  // namespace atomic
