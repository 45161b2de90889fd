// The template search on a screenshot against the bare OpenCV steps it
// wraps, on the same 1280x720 screen and 120x60 template:
//   - matching alone, ImageUtils::MatchTemplate on the decoded screen (its
//     checks, channel step, the score map in parts on 1, 4 and 8 workers,
//     the scan) against one cv::matchTemplate call and the same scan;
//   - the same on 1, 4 and 8 workers in alternating pairs with the bare
//     call: the difference per search;
//   - the whole MatchTemplateFromBytes (decode included, workers as the
//     machine gives) against imdecode + matchTemplate + scan.
// Every variant must find exactly the one planted object. On a shared
// machine run with --benchmark_repetitions=5: the ratio lines then compare
// medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ours on `workers` workers and the bare call in turn, each search timed on
// its own, the order swapped every pair. On a machine shared with other work
// the medians of two separate runs drift apart by more than the difference
// looked for (10 % either way), while the median of the paired differences
// holds steady: both sides of a pair see the same load. Counters: the
// medians of ours, of the bare call and of the differences, in milliseconds.
void BM_Paired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Input& in = TheInput();
  auto utils = imageutils::GetInstance();
  if (!utils) {
    state.SkipWithError(utils.error().What().c_str());
    return;
  }
  (*utils)->SetMatchWorkers(static_cast<int>(state.range(0)));
  auto time_ours = [&] {
    const auto start = Clock::now();
    auto found = (*utils)->MatchTemplate(in.screen, in.templ, kThreshold);
    const auto end = Clock::now();
    if (!found || found->Matches.size() != 1) state.SkipWithError("expected exactly one match");
    return std::chrono::duration<double, std::milli>(end - start).count();
  };
  auto time_bare = [&] {
    const auto start = Clock::now();
    cv::Mat scores;
    cv::matchTemplate(in.screen, in.templ, scores, cv::TM_CCOEFF_NORMED);
    const size_t found = BareScan(scores, in.templ);
    const auto end = Clock::now();
    if (found != 1) state.SkipWithError("expected exactly one match");
    return std::chrono::duration<double, std::milli>(end - start).count();
  };
  std::vector<double> ours;
  std::vector<double> bare;
  std::vector<double> differences;
  bool ours_first = true;
  for (auto _ : state) {
    double o = 0;
    double b = 0;
    if (ours_first) {
      o = time_ours();
      b = time_bare();
    } else {
      b = time_bare();
      o = time_ours();
    }
    ours_first = !ours_first;
    state.SetIterationTime(o / 1000);
    ours.push_back(o);
    bare.push_back(b);
    differences.push_back(o - b);
  }
  (*utils)->SetMatchWorkers(0);
  state.counters["ours_ms"] = Median(ours);
  state.counters["bare_ms"] = Median(bare);
  state.counters["diff_ms"] = Median(differences);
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
constexpr int kPairs = 20;
BENCHMARK(BM_Paired)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(kPairs)->UseManualTime();
BENCHMARK(BM_MatchTemplateFromBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareOpenCV)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps each benchmark's time per iteration and counters for the ratio
// lines: with --benchmark_repetitions the median of the repetitions (the
// machine may be shared: one slow repetition should not move the ratio),
// else the one run.
struct Figures {
  double time = 0;
  std::map<std::string, double> counters;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      Figures figures;
      figures.time = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) figures.counters[counter] = value.value;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = figures;
      } else {
        runs_[name] = figures;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Figures> figures() const {
    std::map<std::string, Figures> out = runs_;
    for (const auto& [name, median] : medians_) out[name] = median;
    return out;
  }

 private:
  std::map<std::string, Figures> runs_;
  std::map<std::string, Figures> medians_;
};

void PrintRatio(const std::map<std::string, Figures>& figures, const std::string& ours, const std::string& bare,
                const std::string& label) {
  const auto o = figures.find(ours);
  const auto b = figures.find(bare);
  if (o == figures.end() || b == figures.end() || b->second.time <= 0) {
    std::printf("%s: not available\n", label.c_str());
    return;
  }
  std::printf("%s: %sx (%s ms ours, %s ms bare)\n", label.c_str(),
              base::FormatFloatFixed(o->second.time / b->second.time, 2).c_str(),
              base::FormatFloatFixed(o->second.time, 1).c_str(), base::FormatFloatFixed(b->second.time, 1).c_str());
}

void PrintPaired(const std::map<std::string, Figures>& figures, int workers) {
  const std::string label = "MatchTemplate - bare OpenCV (1280x720, 120x60 template) on " + std::to_string(workers) +
                            (workers == 1 ? " worker" : " workers") + ", paired";
  const auto it = figures.find("BM_Paired/" + std::to_string(workers));
  if (it == figures.end() || !it->second.counters.contains("diff_ms") || it->second.counters.at("bare_ms") <= 0) {
    std::printf("%s: not available\n", label.c_str());
    return;
  }
  const auto& c = it->second.counters;
  const double difference = c.at("diff_ms");
  std::printf("%s: %s%s ms per search, %sx (median of %d alternating pairs; %s ms ours, %s ms bare)\n", label.c_str(),
              difference >= 0 ? "+" : "", base::FormatFloatFixed(difference, 2).c_str(),
              base::FormatFloatFixed(1 + difference / c.at("bare_ms"), 3).c_str(), kPairs,
              base::FormatFloatFixed(c.at("ours_ms"), 1).c_str(), base::FormatFloatFixed(c.at("bare_ms"), 1).c_str());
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

  const auto figures = reporter.figures();
  std::printf("machine cores: %d\n", imageutils::MachineCores());
  for (int workers : {1, 4, 8}) {
    PrintRatio(figures, "BM_MatchTemplate/" + std::to_string(workers), "BM_BareMatch",
               "MatchTemplate / bare OpenCV (1280x720, 120x60 template) on " + std::to_string(workers) +
                   (workers == 1 ? " worker" : " workers"));
  }
  for (int workers : {1, 4, 8}) PrintPaired(figures, workers);
  PrintRatio(figures, "BM_MatchTemplateFromBytes", "BM_BareOpenCV",
             "MatchTemplateFromBytes / bare OpenCV (1280x720 PNG, 120x60 template)");
  return 0;
}
