#include "internal/commands/atomic/read_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/expect.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Number;
using testing::Raw;
using testing::Reference;
using testing::RunContext;
using ::testing::StartsWith;
using testing::Text;

std::vector<core::RawProperty> Area(double x1, double y1, double x2, double y2) {
  return {Number("scanArea_x1", x1), Number("scanArea_y1", y1), Number("scanArea_x2", x2), Number("scanArea_y2", y2)};
}

std::vector<core::RawProperty> With(std::vector<core::RawProperty> base, std::vector<core::RawProperty> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

std::shared_ptr<ReadTextCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewReadTextCommand("r1", "Read", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

// The OCR client comes from the maker the command was built with, asked
// with the program's path.
TEST(ReadTextTest, TheOCRClientComesFromTheVisionItWasBuiltWith) {
  std::vector<std::string> asked;
  Vision vision{.NewOCRClient = [&](const std::string& path) -> base::Result<imageutils::tesseract::Client> {
    asked.push_back(path);
    return base::Fail("no OCR here");
  }};
  auto cmd =
      NewReadTextCommand("r1", "Read", Raw(Area(0, 0, 10, 10)), "stop", "", 1, std::chrono::nanoseconds(0), vision);
  ASSERT_TRUE(cmd) << cmd.error().What();
  (*cmd)->SetToolPath([]() -> base::Result<std::string> { return std::string("/opt/ocr/tesseract"); });
  RunContext run;
  auto result = (*cmd)->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_THAT(result.Error->What(), HasSubstr("no OCR here"));
  EXPECT_THAT(asked, ElementsAre("/opt/ocr/tesseract"));
}

TEST(ReadTextTest, PropertyTable) {
  using Row = testing::DefinitionRow;
  const std::vector<std::string> s{"static"};
  const std::vector<std::string> sr{"static", "reference"};
  const std::vector<Row> want = {
      {"inputSource", "string?", false, "", sr}, {"scanArea_x1", "number", true, {}, sr},
      {"scanArea_y1", "number", true, {}, sr},   {"scanArea_x2", "number", true, {}, sr},
      {"scanArea_y2", "number", true, {}, sr},   {"textFilter", "string", false, "none", s},
      {"filterPattern", "string", false, "", s}, {"minValue", "number", false, {}, s},
      {"maxValue", "number", false, {}, s},
  };
  testing::ExpectDefinitions(ReadTextPropertyDefinitions(), want);

  auto cmd = Build(Area(1, 2, 3, 4));
  EXPECT_EQ(cmd->Type(), "read_text");
  EXPECT_EQ(cmd->String(), "ReadTextCommand: Read (r1)");
  EXPECT_TRUE(cmd->Properties().empty());
  // minValue and maxValue are not filled in.
  EXPECT_EQ(cmd->ParsedProperties().size(), 7u);

  auto missing =
      NewReadTextCommand("r1", "Read", Raw({Number("scanArea_x1", 1)}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "invalid read text command properties: required property missing: scanArea_x2");
}

TEST(ReadTextTest, ResolvesAndLogsTheParameters) {
  RunContext run;
  ASSERT_TRUE(run.store->Set("c0", "right", 100.5, 2));
  auto cmd = Build({Number("scanArea_x1", 10.25), Number("scanArea_y1", 20), Reference("scanArea_x2", "c0", "right"),
                    Number("scanArea_y2", 50), Text("textFilter", "integerOnly"), Number("minValue", 5)});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_TRUE(cmd->HasResolvedParams());
  EXPECT_THAT(run.Lines(), ElementsAre("DEBUG [Read] Validating command", "DEBUG [Read] Resolving parameters",
                                       "DEBUG [Read] Input source: ", "DEBUG [Read] Text filter: integerOnly",
                                       "DEBUG [Read] Min value: 5.000000", "DEBUG [Read] No max value specified",
                                       "DEBUG [Read] Successfully resolved parameters: scan area=(10.2,20.0)-(100.5,"
                                       "50.0), filter=integerOnly"));
  run.log->Clear();
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_THAT(run.Lines(), ElementsAre("DEBUG [Read] Validating command", "DEBUG [Read] Using cached parameters"));

  RunContext pattern;
  ASSERT_TRUE(Build(With(Area(0, 0, 5, 5), {Text("textFilter", "pattern"), Text("filterPattern", R"(\d+)")}))
                  ->Validate(pattern.ctx));
  EXPECT_THAT(pattern.Lines(), Contains(R"(DEBUG [Read] Filter pattern: \d+)"));

  RunContext none;
  ASSERT_TRUE(Build(Area(0, 0, 5, 5))->Validate(none.ctx));
  EXPECT_THAT(none.Lines(), Contains("DEBUG [Read] No additional filter parameters required"));
}

TEST(ReadTextTest, ParameterErrors) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{Reference("scanArea_x1", "c0", "nope"), Number("scanArea_y1", 0), Number("scanArea_x2", 5),
        Number("scanArea_y2", 5)},
       "invalid x1 coordinate: reference not found: c0.nope",
       "ERROR [Read] Invalid X1 coordinate: invalid x1 coordinate: reference not found: c0.nope"},
      {{Number("scanArea_x1", 0), Text("scanArea_y1", "top"), Number("scanArea_x2", 5), Number("scanArea_y2", 5)},
       "invalid y1 coordinate: ",
       ""},
      {Area(10, 0, 10, 5), "invalid coordinate range: (x1,y1) must be less than (x2,y2)",
       "ERROR [Read] Invalid coordinate range: invalid coordinate range: (x1,y1) must be less than (x2,y2)"},
      {Area(0, 9, 5, 5), "invalid coordinate range: (x1,y1) must be less than (x2,y2)", ""},
      {With(Area(0, 0, 5, 5), {Text("textFilter", "digits")}), "unsupported text filter: digits",
       "ERROR [Read] Unsupported text filter: unsupported text filter: digits"},
      {With(Area(0, 0, 5, 5), {Text("textFilter", "pattern")}), "pattern is required for PATTERN filter",
       "ERROR [Read] Missing required pattern: pattern is required for PATTERN filter"},
      {With(Area(0, 0, 5, 5), {Text("textFilter", "pattern"), Text("filterPattern", "(?<=a)b")}),
       "invalid regex pattern: error parsing regexp: ", ""},
      {With(Area(0, 0, 5, 5), {Text("textFilter", "floatOnly"), Number("minValue", 50), Number("maxValue", 10)}),
       "minValue cannot be greater than maxValue",
       "ERROR [Read] Invalid min/max value range: minValue cannot be greater than maxValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    auto cmd = Build(c.properties);
    auto valid = cmd->Validate(run.ctx);
    ASSERT_FALSE(valid);
    EXPECT_THAT(valid.error().What(), StartsWith(c.error));
    EXPECT_FALSE(cmd->HasResolvedParams());
    if (!c.line.empty()) {
      EXPECT_EQ(run.Lines().back(), c.line);
    }
  }

  // Equal bounds are a range of one value.
  RunContext run;
  EXPECT_TRUE(
      Build(With(Area(0, 0, 5, 5), {Text("textFilter", "integerOnly"), Number("minValue", 7), Number("maxValue", 7)}))
          ->Validate(run.ctx));
}

TEST(ReadTextTest, AClientThatCouldNotBeMadeIsNotMadeAgain) {
  RunContext run;
  auto cmd = Build(Area(0, 0, 5, 5));
  int lookups = 0;
  cmd->SetToolPath([&]() -> base::Result<std::string> {
    // The second path would work; the first outcome stays all the same.
    return ++lookups == 1 ? "/nonexistent/tesseract" : "/usr/bin/tesseract";
  });
  const std::string want = "failed to initialize tesseract: failed to initialize tesseract: tesseract binary not found";
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(cmd->Validate(run.ctx));
    auto result = cmd->Execute(run.ctx);
    ASSERT_FALSE(result.Success);
    EXPECT_EQ(result.Error->What(), want);
    EXPECT_EQ(
        run.Lines().back(),
        "ERROR [Read] Failed to initialize Tesseract: failed to initialize tesseract: tesseract binary not found");
    // Step 2 comes before the cache is touched, so the parameters stay.
    EXPECT_TRUE(cmd->HasResolvedParams());
  }
  EXPECT_EQ(lookups, 2);
  EXPECT_TRUE(run.device->Calls().empty());
}

TEST(ReadTextTest, TheToolPathIsAskedOnEveryExecution) {
  RunContext run;
  auto cmd = Build(Area(0, 0, 5, 5));
  cmd->SetToolPath([]() -> base::Result<std::string> { return base::Fail("no data folder"); });
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to initialize tesseract: failed to get tesseract path: no data folder");
}

}  // namespace
}  // namespace atomic
