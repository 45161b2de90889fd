// The template search on a screenshot against the bare OpenCV steps it
// wraps, on the same 1280x720 screen and 120x60 template:
//   - matching alone, ImageUtils::MatchTemplate on the decoded screen (its
//     checks, channel step, the score map in parts on 1, 4 and 8 workers,
//     the scan) against one cv::matchTemplate call and the same scan;
//   - the whole MatchTemplateFromBytes (decode included, workers as the
//     machine gives) against imdecode + matchTemplate + scan.
// Every variant must find exactly the one planted object. On a shared
// machine run with --benchmark_repetitions=5: the ratio lines then compare
// medians.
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
#include "pkg/imageutils/match_pool.h"
#include "pkg/imageutils/test_images.h"

namespace {

constexpr float kThreshold = 0.8f;

struct Input {
  std::string png;
  cv::Mat screen;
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
    return new Input{imageutils::testing::EncodePng(screen), screen, patch};
  }();
  return *input;
}

// The bare scan: every cell at or above the threshold.
size_t BareScan(const cv::Mat& scores, const cv::Mat& templ) {
  std::vector<cv::Rect> matches;
  for (int row = 0; row < scores.rows; row++) {
    const float* line = scores.ptr<float>(row);
    for (int col = 0; col < scores.cols; col++) {
      if (line[col] >= kThreshold) matches.emplace_back(col, row, templ.cols, templ.rows);
    }
  }
  benchmark::DoNotOptimize(matches);
  return matches.size();
}

void BM_MatchTemplate(benchmark::State& state) {
  const Input& in = TheInput();
  auto utils = imageutils::GetInstance();
  if (!utils) {
    state.SkipWithError(utils.error().What().c_str());
    return;
  }
  (*utils)->SetMatchWorkers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto found = (*utils)->MatchTemplate(in.screen, in.templ, kThreshold);
    if (!found || found->Matches.size() != 1) state.SkipWithError("expected exactly one match");
    benchmark::DoNotOptimize(found);
  }
  (*utils)->SetMatchWorkers(0);
}

void BM_BareMatch(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) {
    cv::Mat scores;
    cv::matchTemplate(in.screen, in.templ, scores, cv::TM_CCOEFF_NORMED);
    if (BareScan(scores, in.templ) != 1) state.SkipWithError("expected exactly one match");
  }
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
    if (BareScan(scores, in.templ) != 1) state.SkipWithError("expected exactly one match");
  }
}

BENCHMARK(BM_MatchTemplate)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareMatch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MatchTemplateFromBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareOpenCV)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratio lines: with
// --benchmark_repetitions the median of the repetitions (the machine may be
// shared: one slow repetition should not move the ratio), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
      } else {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times() const {
    std::map<std::string, double> out = times_;
    for (const auto& [name, median] : medians_) out[name] = median;
    return out;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> medians_;
};

void PrintRatio(const std::map<std::string, double>& times, const std::string& ours, const std::string& bare,
                const std::string& label) {
  const auto o = times.find(ours);
  const auto b = times.find(bare);
  if (o == times.end() || b == times.end() || b->second <= 0) {
    std::printf("%s: not available\n", label.c_str());
    return;
  }
  std::printf("%s: %sx (%s ms ours, %s ms bare)\n", label.c_str(), base::FormatFloatFixed(o->second / b->second, 2).c_str(),
              base::FormatFloatFixed(o->second, 1).c_str(), base::FormatFloatFixed(b->second, 1).c_str());
}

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

  const auto times = reporter.times();
  std::printf("machine cores: %d\n", imageutils::MachineCores());
  for (int workers : {1, 4, 8}) {
    PrintRatio(times, "BM_MatchTemplate/" + std::to_string(workers), "BM_BareMatch",
               "MatchTemplate / bare OpenCV (1280x720, 120x60 template) on " + std::to_string(workers) +
                   (workers == 1 ? " worker" : " workers"));
  }
  PrintRatio(times, "BM_MatchTemplateFromBytes", "BM_BareOpenCV",
             "MatchTemplateFromBytes / bare OpenCV (1280x720 PNG, 120x60 template)");
  return 0;
}
