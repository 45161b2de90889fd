/*
 * Presents a flat list of files as a read-only tree. Directories are not stored: one exists only
 * as the leading part of some file's path. The constructor sorts the files by path, which both the
 * binary search in ReadFile and the duplicate check in ReadDir depend on.
 */
#include "tools/embedded_fs.h"

#include <algorithm>

namespace tools {

EmbeddedFS::EmbeddedFS(std::vector<EmbeddedFile> files) : files_(std::move(files)) {
  std::sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
}

base::Result<std::vector<DirEntry>> EmbeddedFS::ReadDir(std::string_view dir) const {
  std::string prefix = std::string(dir) + "/";
  std::vector<DirEntry> entries;
  bool is_file = false;
  for (const auto& file : files_) {
    if (file.path == dir) is_file = true;
    if (!file.path.starts_with(prefix)) continue;
    std::string_view rest = file.path.substr(prefix.size());
    size_t slash = rest.find('/');
    // For dir "a", "a/b/c.txt" yields the directory "b" and "a/d.txt" the file "d.txt".
    DirEntry entry{std::string(rest.substr(0, slash)), slash != std::string_view::npos};
    // Paths under one subdirectory are adjacent, so comparing with the last entry suffices.
    if (!entries.empty() && entries.back().name == entry.name) continue;
    entries.push_back(std::move(entry));
  }
  if (is_file) return base::Fail(base::Errorf("readdir {}: not a directory", dir));
  if (entries.empty()) return base::Fail(base::Errorf("open {}: file does not exist", dir));
  // Sorted paths put "a/b" before "a.txt", so the names are sorted again.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

base::Result<std::string_view> EmbeddedFS::ReadFile(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files_.end() || it->path != path) return base::Fail(base::Errorf("open {}: file does not exist", path));
  return it->data;
}

const EmbeddedFS& BuiltInTrees() {
  // Never deleted, so the reference stays valid even during program exit.
  static const auto* fs = new EmbeddedFS(BuiltInFiles());
  return *fs;
}

}  // namespace tools
