/*
 * Keeps a test process's program copies and logs in one temporary folder named after its process
 * id. The folder is created once, on first use, and not again, so RemoveTestFiles has to be the
 * last call.
 */
#include "tests/x11/programs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace x11test {
namespace {

namespace fs = std::filesystem;

const fs::path& PrivateDir() {
  static const fs::path* dir = [] {
    auto* path = new fs::path(fs::temp_directory_path() / ("x11rig_" + std::to_string(::getpid())));
    fs::create_directories(*path);
    return path;
  }();
  return *dir;
}

}  // namespace

std::string TestWindowPath() { return X11_TEST_WINDOW_PATH; }

std::string TestWindowCopy(const std::string& name) {
  fs::path target = PrivateDir() / name;
  std::error_code ec;
  if (fs::exists(target)) return target.string();
  // A hard link cannot cross file systems, so a failure here falls back to a real copy.
  fs::create_hard_link(TestWindowPath(), target, ec);
  if (ec) fs::copy_file(TestWindowPath(), target, fs::copy_options::overwrite_existing);
  return target.string();
}

std::string NewLogPath(const std::string& name) {
  fs::path path = PrivateDir() / (name + ".log");
  std::ofstream(path, std::ios::trunc).flush();
  return path.string();
}

std::vector<std::string> ReadLog(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TypedText(const std::string& path) {
  std::string text;
  for (const auto& line : ReadLog(path)) {
    // The line "text a" adds "a"; key and pointer lines are skipped.
    if (line.rfind("text ", 0) == 0) text += line.substr(5);
  }
  return text;
}

void RemoveTestFiles() {
  std::error_code ec;
  fs::remove_all(PrivateDir(), ec);
}

}  // namespace x11test
