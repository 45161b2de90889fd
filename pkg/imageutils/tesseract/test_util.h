// Helpers for this folder's tests: a private temporary folder that also
// serves as TMPDIR (so that the client's "tesseract_*" folders can be
// counted), the committed fixture images, and a fake OCR program; files are
// read and written with the shared helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "base/testing/files.h"

namespace imageutils::tesseract::testing {

using base::testing::ReadFile;
using base::testing::SplitLines;
using base::testing::WriteFile;

// A fresh folder made the process's TMPDIR for its lifetime.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesseract_test_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    tmp_ = path_ + "/tmp";
    std::filesystem::create_directory(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  ~ScratchDir() {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The folder that TMPDIR names.
  const std::string& tmp() const { return tmp_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The entries of TMPDIR whose names begin with "tesseract_".
  std::vector<std::string> OcrFolders() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
      std::string name = e.path().filename().string();
      if (name.rfind("tesseract_", 0) == 0) names.push_back(name);
    }
    return names;
  }

 private:
  std::string path_;
  std::string tmp_;
  std::optional<std::string> old_tmpdir_;
};

// A committed fixture image (400×60, black DejaVu Sans on white).
inline cv::Mat Fixture(const std::string& name) {
  return cv::imread(base::testing::SourcePath(__FILE__, "testdata/" + name).string(), cv::IMREAD_UNCHANGED);
}

// A shell script standing in for the OCR program. "--version" and
// "--list-langs" print the given texts; any other run records its arguments
// (one per line) in "args", its OMP_THREAD_LIMIT in "omp" and the generated
// configuration file in "config" beside the script, then runs `body`.
struct FakeProgram {
  std::string version_output = "tesseract 5.3.0\n leptonica-1.82.0\n";
  int version_exit = 0;
  std::string languages_output = "List of available languages in \"/x/tessdata/\" (2):\neng\nosd\n";
  int languages_exit = 0;
  std::string body;

  // Writes the script as `dir`/tesseract and returns its path.
  std::string Write(const std::string& dir) const {
    std::string path = dir + "/tesseract";
    std::string script = "#!/bin/sh\n";
    script += "here='" + dir + "'\n";
    script += "if [ \"$1\" = --version ]; then printf '%s' '" + Quote(version_output) + "'; exit " +
              std::to_string(version_exit) + "; fi\n";
    script += "if [ \"$1\" = --list-langs ]; then printf '%b' '" + Quote(languages_output) + "'; exit " +
              std::to_string(languages_exit) + "; fi\n";
    script += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args\"\n";
    script += "printf '%s' \"$OMP_THREAD_LIMIT\" > \"$here/omp\"\n";
    script += "for a in \"$@\"; do case \"$a\" in */config) cat \"$a\" > \"$here/config\";; esac; done\n";
    script += body + "\n";
    WriteFile(path, script, 0755);
    return path;
  }

  // `text` inside single quotes; "\r" is written as the escape that
  // printf '%b' turns back into a carriage return.
  static std::string Quote(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\'') {
        out += "'\\''";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        out += c;
      }
    }
    return out;
  }
};

}  // namespace imageutils::tesseract::testing
