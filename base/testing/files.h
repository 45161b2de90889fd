// Files for tests: whole-file reads and writes, a folder's names, a text's
// lines, and the path of a file kept beside a test's source.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace base::testing {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What an open stream holds, from its start (a temporary file standing in
// for a program's console, say); written data not yet flushed included.
inline std::string ReadAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

// Replaces the file with `data`, making its folder; false when it cannot.
inline bool WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out.flush());
}

// The same with the file's permission bits set to `mode` (stand-in
// programs need 0755).
inline bool WriteFile(const std::filesystem::path& path, const std::string& data, mode_t mode) {
  return WriteFile(path, data) && ::chmod(path.c_str(), mode) == 0;
}

// The names in `dir`, sorted, without "." and ".."; none when it cannot be
// read.
inline std::vector<std::string> ListDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// `relative` beside the source file `source_file` (pass __FILE__). The
// compiler may name a source relative to the build folder (a compiler cache
// rewrites absolute paths so), while a test runs from a folder below it:
// such a path is tried against the current folder and each above it.
inline std::filesystem::path SourcePath(const std::filesystem::path& source_file,
                                        const std::filesystem::path& relative) {
  const std::filesystem::path wanted = source_file.parent_path() / relative;
  if (wanted.is_absolute()) return wanted;
  std::error_code ec;
  for (std::filesystem::path dir = std::filesystem::current_path(ec); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / wanted, ec)) return dir / wanted;
    if (dir == dir.parent_path()) break;
  }
  return wanted;
}

}  // namespace base::testing
