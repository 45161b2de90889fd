#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tools/testing/tools_env.h"
#include "tools/tools.h"

namespace tools {
namespace {

TEST(ToolsConcurrencyTest, ConcurrentFirstCallersWaitForOneWriteOut) {
  testing::TempDir root;
  EmbeddedFS fs({{"assets/platform-tools/adb", "ADB"}, {"assets/tesseract/tesseract", "OCR"}});
  std::atomic<int> calls = 0;
  ToolDirFunc tool_dir = [&](std::string_view tool) -> base::Result<std::string> {
    ++calls;
    std::string dir = root.path() + "/" + std::string(tool);
    std::filesystem::create_directories(dir);
    return dir;
  };
  std::FILE* out = std::tmpfile();
  PlatformTools adb(fs, tool_dir, internal::utils::Logger());
  TesseractTools ocr(fs, tool_dir, out);
  std::vector<std::string> adb_paths(8), ocr_paths(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      adb_paths[i] = adb.GetADBPath().value_or("failed");
      ocr_paths[i] = ocr.GetExecutablePath().value_or("failed");
    });
  }
  for (auto& t : threads) t.join();
  std::fclose(out);
  EXPECT_EQ(calls.load(), 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(adb_paths[i], root.path() + "/platform-tools/adb");
    EXPECT_EQ(ocr_paths[i], root.path() + "/tesseract/tesseract");
  }
}

}  // namespace
}  // namespace tools
