#include "frontend/builtin_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/testing/files.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> ReadDist() {
  std::map<std::string, std::string> files;
  const fs::path root = BRINDLE_FRONTEND_DIST;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().lexically_relative(root).generic_string()] = base::testing::ReadFile(entry.path());
  }
  return files;
}

TEST(BuiltinFiles, CarryEveryBuiltFileByteForByteInPathOrder) {
  const auto& files = frontend::BuiltinFiles();
  const auto dist = ReadDist();
  ASSERT_EQ(files.size(), dist.size());
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; }));
  for (const auto& file : files) {
    auto it = dist.find(std::string(file.path));
    ASSERT_NE(it, dist.end()) << file.path;
    EXPECT_EQ(file.bytes, it->second) << file.path;
  }
}

TEST(BuiltinFiles, AreOnePageWithOneScriptBundleAndOneStyleSheet) {
  int scripts = 0, sheets = 0;
  std::string_view page;
  for (const auto& file : frontend::BuiltinFiles()) {
    if (file.path == "index.html") page = file.bytes;
    if (file.path.ends_with(".js")) ++scripts;
    if (file.path.ends_with(".css")) ++sheets;
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(sheets, 1);
  EXPECT_NE(page.find("<title>quorvel_desktop</title>"), std::string_view::npos);
  // Only the program's own scripts and styles.
  EXPECT_NE(page.find("script-src 'self'"), std::string_view::npos);
}

}  // namespace
