// The template search on a screenshot: ImageUtils::MatchTemplateFromBytes
// against the bare OpenCV steps it wraps (decode, TM_CCOEFF_NORMED, scan at
// the threshold) on the same PNG and template. The ratio is the cost of the
// copies, the channel step and the diagnostic line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/format.h"
#include "pkg/imageutils/image_utils.h"
#include "pkg/imageutils/test_images.h"

namespace {

constexpr float kThreshold = 0.8f;

struct Input {
  std::string png;
  cv::Mat templ;
};

// A screenshot-like 1280x720 image: flat panels, a gradient and text, with
// one distinctive 120x60 patch as the object to find.
const Input& TheInput() {
  static const Input* input = [] {
    cv::Mat screen(720, 1280, CV_8UC3);
    for (int row = 0; row < screen.rows; row++) {
      screen.row(row).setTo(cv::Scalar(40 + row / 8, 50, 60 + row / 12));
    }
    cv::rectangle(screen, cv::Rect(0, 0, 1280, 64), cv::Scalar(30, 30, 30), cv::FILLED);
    cv::rectangle(screen, cv::Rect(80, 120, 400, 300), cv::Scalar(200, 200, 200), cv::FILLED);
    cv::putText(screen, "Settings  Play  Shop", cv::Point(100, 40), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(255, 255, 255), 2);
    const cv::Mat patch = imageutils::testing::Noise(120, 60, CV_8UC3, 11);
    patch.copyTo(screen(cv::Rect(900, 500, 120, 60)));
    return new Input{imageutils::testing::EncodePng(screen), patch};
  }();
  return *input;
}

void BM_MatchTemplateFromBytes(benchmark::State& state) {
  const Input& in = TheInput();
  auto utils = imageutils::GetInstance();
  if (!utils) {
    state.SkipWithError(utils.error().What().c_str());
    return;
  }
  for (auto _ : state) {
    auto found = (*utils)->MatchTemplateFromBytes(in.png, in.templ, kThreshold);
    if (!found || found->Matches.size() != 1) state.SkipWithError("expected exactly one match");
    benchmark::DoNotOptimize(found);
  }
}

void BM_BareOpenCV(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) {
    const cv::Mat buffer(1, static_cast<int>(in.png.size()), CV_8UC1, const_cast<char*>(in.png.data()));
    const cv::Mat source = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
    cv::Mat scores;
    cv::matchTemplate(source, in.templ, scores, cv::TM_CCOEFF_NORMED);
    std::vector<cv::Rect> matches;
    for (int row = 0; row < scores.rows; row++) {
      const float* line = scores.ptr<float>(row);
      for (int col = 0; col < scores.cols; col++) {
        if (line[col] >= kThreshold) matches.emplace_back(col, row, in.templ.cols, in.templ.rows);
      }
    }
    if (matches.size() != 1) state.SkipWithError("expected exactly one match");
    benchmark::DoNotOptimize(matches);
  }
}

BENCHMARK(BM_MatchTemplateFromBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareOpenCV)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheInput();
  RatioReporter reporter;
  // Every match writes a diagnostic line on standard error; keep it off the
  // table while measuring (the write itself is still paid).
  std::fflush(stderr);
  const int saved_stderr = ::dup(2);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) ::dup2(null_fd, 2);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stderr);
  if (saved_stderr >= 0) ::dup2(saved_stderr, 2);
  if (null_fd >= 0) ::close(null_fd);

  const auto& times = reporter.times();
  const auto ours = times.find("BM_MatchTemplateFromBytes");
  const auto bare = times.find("BM_BareOpenCV");
  if (ours == times.end() || bare == times.end() || bare->second <= 0) {
    std::printf("ratio: not available\n");
    return 0;
  }
  std::printf("MatchTemplateFromBytes / bare OpenCV (1280x720 PNG, 120x60 template): %sx\n",
              base::FormatFloatFixed(ours->second / bare->second, 2).c_str());
  return 0;
}
