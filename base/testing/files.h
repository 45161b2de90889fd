// Files for tests: whole-file reads and writes, and the path of a file kept
// beside a test's source.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace base::testing {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file with `data`, making its folder; false when it cannot.
inline bool WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out.flush());
}

// `relative` beside the source file `sourceFile` (pass __FILE__). The
// compiler may name a source relative to the build folder (a compiler cache
// rewrites absolute paths so), while a test runs from a folder below it:
// such a path is tried against the current folder and each above it.
inline std::filesystem::path SourcePath(const std::filesystem::path& sourceFile,
                                        const std::filesystem::path& relative) {
  const std::filesystem::path wanted = sourceFile.parent_path() / relative;
  if (wanted.is_absolute()) return wanted;
  std::error_code ec;
  for (std::filesystem::path dir = std::filesystem::current_path(ec); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / wanted, ec)) return dir / wanted;
    if (dir == dir.parent_path()) break;
  }
  return wanted;
}

}  // namespace base::testing
