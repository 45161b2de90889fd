// Text recognition on a 400x60 scan area, as read_text does it:
// Client::ImageToString against the bare tesseract command with the same
// arguments and configuration file (the ratio is the client's own cost: the
// PNG encoding, the temporary folder and its two files), and four
// recognitions at once against one (the throughput ratio shows what
// parallel device runs gain with OpenMP held to one thread per program).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include "base/format.h"
#include "base/process.h"
#include "base/testing/files.h"
#include "pkg/imageutils/tesseract/client.h"
#include "pkg/imageutils/tesseract/run.h"

namespace {

namespace ocr = imageutils::tesseract;
using namespace std::chrono_literals;

constexpr char kPreset[] = "NONE";

struct Input {
  cv::Mat screen;
  cv::Mat crop;             // a view into the screen, as the scan area is
  std::string bare_dir;     // input.png and config for the bare command
  std::vector<std::string> bare_args;
};

const Input& TheInput() {
  static const Input* input = [] {
    auto* in = new Input();
    std::string fixtures = base::testing::SourcePath(__FILE__, "../pkg/imageutils/tesseract/testdata");
    cv::Mat text = cv::imread(fixtures + "/hello.png", cv::IMREAD_UNCHANGED);
    in->screen = cv::Mat(720, 1280, CV_8UC3, cv::Scalar(90, 60, 30));
    if (!text.empty()) text.copyTo(in->screen(cv::Rect(440, 330, 400, 60)));
    in->crop = in->screen(cv::Rect(440, 330, 400, 60));

    std::string pattern = (std::filesystem::temp_directory_path() / "ocr_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return in;
    in->bare_dir = pattern;
    auto saved = ocr::saveImage(in->bare_dir, in->crop);
    if (!saved) return in;
    ocr::OCRConfig options = ocr::NewConfigWithFilter(kPreset);
    std::string config = in->bare_dir + "/config";
    std::ofstream(config) << ocr::configFileText(options);
    in->bare_args = {*saved, "stdout"};
    auto rest = ocr::buildOptionArgs("eng", &options, config);
    in->bare_args.insert(in->bare_args.end(), rest.begin(), rest.end());
    return in;
  }();
  return *input;
}

const ocr::Client* TheClient() {
  static const ocr::Client* client = []() -> const ocr::Client* {
    auto made = ocr::NewClient("tesseract", "eng", "", 30s, 0, ocr::OutputType::kText);
    if (!made) return nullptr;
    auto* c = new ocr::Client(std::move(*made));
    c->SetOCRConfig(ocr::NewConfigWithFilter(kPreset));
    return c;
  }();
  return client;
}

bool Recognise(const ocr::Client& client, const cv::Mat& image) {
  auto text = client.ImageToString(image, "eng");
  return text && text->find("Hello") != std::string::npos;
}

void BM_ImageToString(benchmark::State& state) {
  const ocr::Client* client = TheClient();
  if (client == nullptr) return state.SkipWithError("no tesseract client");
  for (auto _ : state) {
    if (!Recognise(*client, TheInput().crop)) state.SkipWithError("text not recognised");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareTesseract(benchmark::State& state) {
  const Input& in = TheInput();
  if (in.bare_args.empty()) return state.SkipWithError("no input for the bare command");
  for (auto _ : state) {
    base::Command command("tesseract", in.bare_args);
    command.SetSearchPath(true).SetEnv("OMP_THREAD_LIMIT", "1");
    auto text = command.Output();
    if (!text || text->find("Hello") == std::string::npos) state.SkipWithError("text not recognised");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FourInParallel(benchmark::State& state) {
  const ocr::Client* client = TheClient();
  if (client == nullptr) return state.SkipWithError("no tesseract client");
  for (auto _ : state) {
    // Each call has its own folder and program run; the client is only read.
    std::vector<std::jthread> runs;
    std::vector<char> ok(4, 0);
    for (int i = 0; i < 4; i++) {
      runs.emplace_back([&, i] { ok[i] = Recognise(*client, TheInput().crop); });
    }
    runs.clear();
    for (char good : ok) {
      if (!good) state.SkipWithError("text not recognised");
    }
  }
  state.SetItemsProcessed(state.iterations() * 4);
}

BENCHMARK(BM_ImageToString)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareTesseract)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FourInParallel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps each benchmark's wall time per iteration for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheInput();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!TheInput().bare_dir.empty()) std::filesystem::remove_all(TheInput().bare_dir);

  double ours = reporter.Time("BM_ImageToString");
  double bare = reporter.Time("BM_BareTesseract");
  double four = reporter.Time("BM_FourInParallel");
  if (ours <= 0 || bare <= 0 || four <= 0) {
    std::printf("ratios: not available\n");
    return 0;
  }
  std::printf("ImageToString / bare tesseract (400x60 crop, same arguments and config): %sx\n",
              base::FormatFloatFixed(ours / bare, 2).c_str());
  // Throughput: four recognitions per parallel round against one per call.
  std::printf("throughput, four in parallel / one at a time (OMP_THREAD_LIMIT=1): %sx\n",
              base::FormatFloatFixed(4 * ours / four, 2).c_str());
  return 0;
}
