// read_text against the real Tesseract program on a screen rendered with a
// TrueType font (testdata/text_screen.png).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <opencv2/imgcodecs.hpp>

#include "internal/commands/atomic/read_text.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"
#include "internal/commands/atomic/testing/vision.h"
#include "pkg/imageutils/tesseract/config.h"
#include "pkg/imageutils/tesseract/program.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::Number;
using testing::Raw;
using testing::RunContext;
using ::testing::StartsWith;
using testing::Text;

constexpr char kTesseract[] = "/usr/bin/tesseract";
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::string TrimSpace(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "read_text_test_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The scan area of one row of the text screen: (x1, 60*row) to (x2, 60*row + 60).
std::vector<core::RawProperty> Row(int row, double x1 = 10, double x2 = 470) {
  return {Number("scanArea_x1", x1), Number("scanArea_y1", 60.0 * row), Number("scanArea_x2", x2),
          Number("scanArea_y2", 60.0 * row + 60)};
}

std::vector<core::RawProperty> With(std::vector<core::RawProperty> base, const std::vector<core::RawProperty>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

struct Reading {
  Reading() {
    run.device->capture_screen = [this](const base::Context&) -> base::Result<types::Bytes> { return screen; };
  }

  std::shared_ptr<ReadTextCommand> Build(std::vector<core::RawProperty> properties) {
    auto cmd = NewReadTextCommand("r1", "Read", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
    EXPECT_TRUE(cmd) << cmd.error().What();
    (*cmd)->SetToolPath([]() -> base::Result<std::string> { return std::string(kTesseract); });
    (*cmd)->SetCroppedImagePath(dir / "cropped.png");
    return *cmd;
  }

  types::ExecutionResult Read(ReadTextCommand& cmd) {
    if (auto valid = cmd.Validate(run.ctx); !valid) return types::NewExecutionResult(types::WithError(valid.error()));
    return cmd.Execute(run.ctx);
  }

  std::string Stored(const std::string& key) const {
    auto v = run.store->Get("r1", key);
    if (!v || !v->GetString()) return "<missing>";
    return *v->GetString();
  }

  ScratchDir dir;
  types::Bytes screen = testing::TextScreen();
  RunContext run;
};

TEST(ReadTextIntegrationTest, FiltersOnRecognisedText) {
  struct Case {
    int row;
    std::string filter, pattern;
    double min, max;
    std::string stored;
    std::string original;  // trimmed
  };
  const std::vector<Case> cases = {
      {4, "none", "", kNone, kNone, "", "Level 42"},
      {4, "pattern", R"(\d+)", kNone, kNone, "42", "Level 42"},
      {0, "integerOnly", "", kNone, kNone, "1234.000000", ""},
      {5, "integerOnly", "", kNone, kNone, "-42.000000", "-42"},
      {1, "floatOnly", "", kNone, kNone, "1234.500000", "1234.5"},
      {2, "floatOnly", "", kNone, kNone, "1234.560000", "1,234.56"},
      {6, "integerOnly", "", 60, kNone, "", "57"},
      {6, "integerOnly", "", 50, 60, "57.000000", "57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + " on row " + std::to_string(c.row));
    Reading reading;
    std::vector<core::RawProperty> extra{Text("textFilter", c.filter)};
    if (!c.pattern.empty()) extra.push_back(Text("filterPattern", c.pattern));
    if (!std::isnan(c.min)) extra.push_back(Number("minValue", c.min));
    if (!std::isnan(c.max)) extra.push_back(Number("maxValue", c.max));
    auto cmd = reading.Build(With(Row(c.row), extra));
    auto result = reading.Read(*cmd);
    ASSERT_TRUE(result.Success) << result.Error->What();

    const std::string original = reading.Stored("originalText");
    if (!c.original.empty()) {
      EXPECT_EQ(TrimSpace(original), c.original);
    }
    const std::string want = c.filter == "none" ? original : c.stored;
    EXPECT_EQ(reading.Stored("text"), want);
    EXPECT_EQ(reading.Stored("filteredText"), want);
    EXPECT_EQ(reading.run.store->Get("r1", "text")->Type, 3);
    EXPECT_THAT(reading.run.Lines(), Contains("USER [Read] Read text: " + original));
    EXPECT_FALSE(cmd->HasResolvedParams());
  }
}

TEST(ReadTextIntegrationTest, BoundsAreTruncatedAndTheCropIsSaved) {
  Reading reading;
  auto cmd = reading.Build({Number("scanArea_x1", 10.7), Number("scanArea_y1", 240.2), Number("scanArea_x2", 300.9),
                            Number("scanArea_y2", 299.5)});
  auto result = reading.Read(*cmd);
  ASSERT_TRUE(result.Success) << result.Error->What();
  auto bounds = reading.run.store->Get("r1", "bounds");
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->Type, 7);
  EXPECT_EQ(bounds->Value, types::Value(types::IntMap{{"x1", 10}, {"y1", 240}, {"x2", 300}, {"y2", 299}}));
  EXPECT_EQ(TrimSpace(reading.Stored("text")), "Level 42");

  // x 10, width 290 (300.9 - 10.7 = 290.2), y 240, height 59.
  cv::Mat saved = cv::imread(reading.dir / "cropped.png", cv::IMREAD_UNCHANGED);
  EXPECT_EQ(saved.cols, 290);
  EXPECT_EQ(saved.rows, 59);
  EXPECT_THAT(reading.run.Lines(), Contains("DEBUG [Read] Cropping image to scan area (10.7,240.2)-(300.9,299.5)"));
  EXPECT_THAT(reading.run.Lines(),
              Contains(StartsWith("INFO [Read] Text read successfully from coordinates (10.7,240.2) to (300.9,299.5): "
                                  "Level 42")));
}

TEST(ReadTextIntegrationTest, ScanAreaOutsideTheImage) {
  struct Case {
    std::vector<core::RawProperty> area;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Row(0, 10, 600), "failed to crop image: crop dimensions exceed image bounds: x=10 y=0 width=590 height=60"},
      {Row(8), "failed to crop image: crop dimensions exceed image bounds: x=10 y=480 width=460 height=60"},
      {Row(0, 10.5, 11.2), "failed to crop image: invalid crop dimensions: x=10 y=0 width=0 height=60"},
      {Row(0, -5, 20), "failed to crop image: invalid crop dimensions: x=-5 y=0 width=25 height=60"},
  };
  for (const Case& c : cases) {
    Reading reading;
    auto cmd = reading.Build(c.area);
    auto result = reading.Read(*cmd);
    ASSERT_FALSE(result.Success);
    EXPECT_EQ(result.Error->What(), c.error);
    EXPECT_EQ(reading.run.Lines().back(), "DEBUG [Read] Clearing resolved parameters");
    EXPECT_FALSE(reading.run.store->Get("r1", "text"));
  }
}

TEST(ReadTextIntegrationTest, ImageFailures) {
  Reading failing;
  failing.run.device->capture_screen = [](const base::Context&) -> base::Result<types::Bytes> {
    return base::Fail("screencap failed");
  };
  auto result = failing.Read(*failing.Build(Row(0)));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to get image: screencap failed");

  Reading garbage;
  garbage.screen = "not a png";
  result = garbage.Read(*garbage.Build(Row(0)));
  ASSERT_FALSE(result.Success);
  EXPECT_THAT(result.Error->What(), StartsWith("failed to convert image: "));

  Reading named;
  result = named.Read(*named.Build(With(Row(0), {Text("inputSource", "shot1")})));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to get image: image property must be dynamic");
}

TEST(ReadTextIntegrationTest, ConfidenceIsRaisedOnlyForBoundedNumbers) {
  Reading bounded;
  auto cmd = bounded.Build(With(Row(6), {Text("textFilter", "integerOnly"), Number("maxValue", 100)}));
  ASSERT_TRUE(bounded.Read(*cmd).Success);
  auto options = cmd->OCROptions();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->Filter, "INTEGER_ONLY");
  EXPECT_EQ(options->WhiteList, imageutils::tesseract::FindPreset("INTEGER_ONLY")->WhiteList);
  EXPECT_EQ(options->Variables.at("tessedit_minimal_confidence"), "85");
  EXPECT_EQ(options->Variables.at("tessedit_certainty_threshold"), "85");
  EXPECT_THAT(bounded.run.Lines(), Contains("DEBUG [Read] Setting higher confidence for min/max value validation"));

  Reading plain;
  cmd = plain.Build(With(Row(1), {Text("textFilter", "floatOnly")}));
  ASSERT_TRUE(plain.Read(*cmd).Success);
  EXPECT_EQ(cmd->OCROptions()->Variables.at("tessedit_minimal_confidence"), "80");
  EXPECT_EQ(cmd->OCROptions()->Filter, "FLOAT_ONLY");

  // A pattern reads with no OCR filter, and the pool keeps its pattern.
  Reading pattern;
  cmd = pattern.Build(With(Row(7), {Text("textFilter", "pattern"), Text("filterPattern", R"(\d+)")}));
  ASSERT_TRUE(pattern.Read(*cmd).Success);
  ASSERT_TRUE(pattern.Read(*cmd).Success);
  EXPECT_EQ(cmd->OCROptions()->Filter, "NONE");
  EXPECT_EQ(cmd->Patterns().Size(), 1u);
  EXPECT_EQ(pattern.Stored("text"), "25");
}

// Runs reading at once all leave their crop at the same path; whoever looks
// at it meanwhile finds one whole image, and no temporary file stays behind.
TEST(ReadTextIntegrationTest, ConcurrentReadsLeaveOneWholeCropFile) {
  ScratchDir dir;
  const std::string path = dir / "cropped.png";
  constexpr int kReaders = 4;
  constexpr int kReads = 3;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread watcher([&] {
    while (!done.load()) {
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      if (cv::imread(path, cv::IMREAD_UNCHANGED).empty()) torn.fetch_add(1);
    }
  });
  {
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        Reading reading;
        auto cmd = reading.Build(Row(r % 5, 10, 200 + 60 * r));
        cmd->SetCroppedImagePath(path);
        for (int n = 0; n < kReads; ++n) {
          auto result = reading.Read(*cmd);
          EXPECT_TRUE(result.Success) << result.Error->What();
        }
      });
    }
  }
  done.store(true);
  watcher.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_FALSE(cv::imread(path, cv::IMREAD_UNCHANGED).empty());
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"cropped.png"});
}

TEST(ReadTextIntegrationTest, AnUnwritableCropFileOnlyLogs) {
  Reading reading;
  {
    std::ofstream(reading.dir / "file") << "x";
  }
  auto cmd = reading.Build(Row(4));
  cmd->SetCroppedImagePath(reading.dir / "file/cropped.png");
  auto result = reading.Read(*cmd);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(reading.run.Lines(), Contains(StartsWith("ERROR [Read] Failed to save cropped image: ")));
  EXPECT_EQ(TrimSpace(reading.Stored("text")), "Level 42");
}

TEST(ReadTextIntegrationTest, AStopDuringRecognitionEndsWithTheContextError) {
  ScratchDir dir;
  const std::string slow = dir / "slow-tesseract";
  {
    std::ofstream script(slow);
    script << "#!/bin/sh\n"
              "if [ \"$1\" = \"--version\" ]; then echo 'tesseract 5.3.0'; exit 0; fi\n"
              "exec sleep 60\n";
  }
  ASSERT_EQ(::chmod(slow.c_str(), 0755), 0);
  const std::string previous = imageutils::tesseract::GetTesseractCmd();

  Reading reading;
  auto cmd = reading.Build(Row(4));
  cmd->SetToolPath([&]() -> base::Result<std::string> { return slow; });
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reading.run.Stop();
  });
  auto start = std::chrono::steady_clock::now();
  auto result = reading.Read(*cmd);
  stopper.join();
  ASSERT_TRUE(imageutils::tesseract::SetTesseractCmd(previous));

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context canceled");
  EXPECT_THAT(reading.run.Lines(), Contains("ERROR [Read] OCR failed: context canceled"));
  EXPECT_FALSE(reading.run.store->Get("r1", "text"));
}

}  // namespace
}  // namespace atomic
