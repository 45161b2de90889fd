// Recognitions from several device runs at once: each in its own folder and
// program run, while the shared program path is replaced.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/imageutils/tesseract/client.h"
#include "pkg/imageutils/tesseract/test_util.h"
#include "pkg/imageutils/tesseract/text.h"

namespace imageutils::tesseract {
namespace {

using namespace std::chrono_literals;
using testing::Fixture;
using testing::ScratchDir;

TEST(ParallelRecognitionTest, EachRunReadsItsOwnImage) {
  ScratchDir dir;
  struct Job {
    const char* fixture;
    const char* preset;
    const char* expected;
  };
  // score.png is used twice with different presets, so options leaking from one run to another
  // would show: "12 1,000" against "Score 12 of 1,000".
  const Job jobs[] = {
      {"hello.png", "NONE", "Hello World"},
      {"score.png", "INTEGER_ONLY", "12 1,000"},
      {"amount.png", "FLOAT_ONLY", "1,234.56"},
      {"score.png", "PATTERN", "Score 12 of 1,000"},
  };
  std::vector<cv::Mat> images;
  for (const auto& job : jobs) images.push_back(Fixture(job.fixture));

  std::atomic<bool> done{false};
  // Keeps rewriting the shared path with the same program while runs read it, so each lookup must
  // still give a whole, valid path.
  std::thread replacer([&] {
    while (!done) {
      EXPECT_TRUE(SetTesseractCmd("tesseract"));
      EXPECT_EQ(GetTesseractCmd(), "/usr/bin/tesseract");
      std::this_thread::sleep_for(1ms);
    }
  });
  // Sized before the threads start; each thread writes its own element, so no lock is needed.
  std::vector<std::string> results(std::size(jobs));
  {
    // Leaving this block joins the threads, so all results are complete before `done` is set and
    // they are compared.
    std::vector<std::jthread> runs;
    for (size_t i = 0; i < std::size(jobs); i++) {
      runs.emplace_back([&, i] {
        // One client per run, as each command makes its own.
        auto client = NewClient("tesseract", "eng", "", 60s, 0, OutputType::kText);
        if (!client) {
          results[i] = client.error().What();
          return;
        }
        client->SetOCRConfig(NewConfigWithFilter(jobs[i].preset));
        // Stops at the first wrong text, which a correct second round would otherwise overwrite.
        for (int round = 0; round < 2; round++) {
          auto text = client->ImageToString(images[i], "eng");
          results[i] = text ? std::string(TrimSpace(*text)) : text.error().What();
          if (results[i] != jobs[i].expected) return;
        }
      });
    }
  }
  done = true;
  replacer.join();
  for (size_t i = 0; i < std::size(jobs); i++) EXPECT_EQ(results[i], jobs[i].expected) << jobs[i].fixture;
  EXPECT_TRUE(dir.OcrFolders().empty());
}

}  // namespace
}  // namespace imageutils::tesseract
