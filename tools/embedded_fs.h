// Files built into the program, addressed by slash-separated paths
// ("assets/platform-tools/adb"); folders are the paths' leading parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tools {

struct EmbeddedFile {
  std::string_view path;
  std::string_view data;  // lives as long as the program (or the test's own buffer)
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

class EmbeddedFS {
 public:
  explicit EmbeddedFS(std::vector<EmbeddedFile> files);

  // The entries directly in `dir`, in name order.
  base::Result<std::vector<DirEntry>> ReadDir(std::string_view dir) const;
  base::Result<std::string_view> ReadFile(std::string_view path) const;

 private:
  std::vector<EmbeddedFile> files_;  // by path
};

// The files collected into this program at build time.
std::vector<EmbeddedFile> BuiltInFiles();

// The carried tool trees: "assets/platform-tools" and "assets/tesseract".
const EmbeddedFS& BuiltInTrees();

}  // namespace tools
