// The whole `find_object` command on the fake emulator (through the real
// ADB server): converted from a macro document and run by the interpreter,
// it captures the screen over our ADB client, decodes it, matches the
// template with the score map in parts on the shared workers, groups and
// stores the objects. Against it, what a user's script does instead: "adb
// exec-out screencap -p", then imdecode, one cv::matchTemplate call and the
// scan at the threshold. Median times of each; both must find the object.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/format.h"
#include "base/process.h"
#include "bench/bench_support.h"
#include "internal/engine/processor.h"
#include "internal/utils/logger.h"
#include "pkg/imageutils/match_pool.h"
#include "pkg/imageutils/test_images.h"
#include "pkg/macro/convert.h"
#include "pkg/macro/macro_dto.h"
#include "pkg/types/asset.h"
#include "pkg/types/logger.h"
#include "tests/fakes/adb_server.h"

namespace {

using bench::MedianMs;

constexpr float kThreshold = 0.8f;
const cv::Rect kObject(900, 500, 120, 60);

// The screen of the image benchmark: panels, a gradient, text, one object.
cv::Mat Screen(const cv::Mat& object) {
  cv::Mat screen(720, 1280, CV_8UC3);
  for (int row = 0; row < screen.rows; row++) screen.row(row).setTo(cv::Scalar(40 + row / 8, 50, 60 + row / 12));
  cv::rectangle(screen, cv::Rect(0, 0, 1280, 64), cv::Scalar(30, 30, 30), cv::FILLED);
  cv::rectangle(screen, cv::Rect(80, 120, 400, 300), cv::Scalar(200, 200, 200), cv::FILLED);
  cv::putText(screen, "Settings  Play  Shop", cv::Point(100, 40), cv::FONT_HERSHEY_SIMPLEX, 1.0,
              cv::Scalar(255, 255, 255), 2);
  object.copyTo(screen(kObject));
  return screen;
}

// Asset "15" is the template.
class BenchAssets : public types::Asset {
 public:
  explicit BenchAssets(cv::Mat templ) : templ_(std::move(templ)) {}
  std::string GetAssetPath(const std::string& id) override { return id; }
  base::Result<cv::Mat> GetImage(const std::string& id) override {
    if (id != "15") return base::Fail("no such asset");
    return templ_;
  }

 private:
  cv::Mat templ_;
};

// A run log that keeps nothing.
class QuietLog : public types::Logger {
 public:
  void Clear() override {}
  void Debug(std::string_view) override {}
  void Error(std::string_view, const base::OptionalError&) override {}
  std::vector<types::LogEntry> GetLogs() override { return {}; }
  void Info(std::string_view) override {}
  void Operation(std::string_view, const base::OptionalError&) override {}
  void User(std::string_view) override {}
  void Warn(std::string_view) override {}
};

constexpr char kMacro[] = R"json({
  "name": "find the button",
  "target_device": "mobile",
  "commands": [
    {"id": "f1", "type": "find_object", "name": "Find", "properties": [
      {"name": "templatePath", "type": "string", "resolver_context": {"source_type": "static", "value": "15"}},
      {"name": "confidenceThreshold", "type": "float", "resolver_context": {"source_type": "static", "value": 0.8}},
      {"name": "timeout", "type": "number", "resolver_context": {"source_type": "static", "value": 10000}}]}
  ]
})json";

std::string Ms(double ms) { return ms < 0 ? "failed" : base::FormatFloatFixed(ms, 1) + " ms"; }

}  // namespace

int main() {
  const cv::Mat templ = imageutils::testing::Noise(kObject.width, kObject.height, CV_8UC3, 11);
  const std::string png = imageutils::testing::EncodePng(Screen(templ));
  bench::AdbRig rig;
  if (auto stop = rig.Start(png)) return *stop;
  base::Context& ctx = rig.ctx;

  auto document = macro::DecodeMacro(kMacro);
  if (!document) {
    std::printf("macro: %s\n", document.error().What().c_str());
    return 1;
  }
  auto commands = macro::ConvertCommands(document->Commands, internal::utils::Logger());
  if (!commands) {
    std::printf("commands: %s\n", commands.error().What().c_str());
    return 1;
  }
  auto assets = std::make_shared<BenchAssets>(templ);
  std::shared_ptr<types::Device> shared_device = std::move(rig.device);
  auto ours = [&] {
    auto processor =
        engine::Processor::NewProcessor(shared_device, std::make_shared<QuietLog>(), assets, internal::utils::Logger());
    if (!processor->Execute(ctx, *commands)) return false;
    auto count = processor->Storage()->Get("f1", "count");
    auto x = processor->Storage()->Get("f1", "x");
    return count && count->Value == types::Value(int64_t{1}) && x &&
           x->Value == types::Value(int64_t{kObject.x + kObject.width / 2});
  };

  const std::string serial = rig.fake->Serial();
  const std::string port_text = std::to_string(rig.port);
  auto bare = [&] {
    auto out =
        base::Command(fakes::kAdbProgram, {"-P", port_text, "-s", serial, "exec-out", "screencap", "-p"}).Output();
    if (!out || out->size() != png.size()) return false;
    const cv::Mat buffer(1, static_cast<int>(out->size()), CV_8UC1, out->data());
    const cv::Mat source = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
    cv::Mat scores;
    cv::matchTemplate(source, templ, scores, cv::TM_CCOEFF_NORMED);
    std::vector<cv::Rect> matches;
    for (int row = 0; row < scores.rows; row++) {
      const float* line = scores.ptr<float>(row);
      for (int col = 0; col < scores.cols; col++) {
        if (line[col] >= kThreshold) matches.emplace_back(col, row, templ.cols, templ.rows);
      }
    }
    return matches.size() == 1 && matches[0].tl() == kObject.tl();
  };

  // The diagnostic line of every match goes to standard error; warm both up.
  (void)ours();
  (void)bare();
  const double ours_ms = MedianMs(30, ours);
  const double bare_ms = MedianMs(30, bare);
  (void)shared_device->Disconnect(ctx);

  std::printf("machine cores: %d\n", imageutils::MachineCores());
  std::printf("%-44s %12s %12s\n", "find_object, 1280x720, 120x60 (median)", "ours", "bare OpenCV");
  std::printf("%-44s %12s %12s\n", "", Ms(ours_ms).c_str(), Ms(bare_ms).c_str());
  if (ours_ms > 0 && bare_ms > 0) {
    std::printf("find_object / adb CLI + bare OpenCV (1280x720 screen, 120x60 template): %sx (%s ours, %s bare)\n",
                base::FormatFloatFixed(ours_ms / bare_ms, 2).c_str(), Ms(ours_ms).c_str(), Ms(bare_ms).c_str());
  } else {
    std::printf("find_object / adb CLI + bare OpenCV: not available\n");
  }
  rig.fake.reset();
  rig.server.reset();
  return 0;
}
