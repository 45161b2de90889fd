// The carried tools: the ADB program and the Tesseract program with its
// language data, written out to the engine's tools folder on first use
// (only what is missing) and found there by path. The programs carry no
// ".exe": these are the Linux builds from the Debian packages, and their
// shared libraries come from those packages.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/once.h"
#include "internal/utils/logger.h"
#include "tools/embedded_fs.h"
#include "tools/extract.h"

namespace tools {

inline constexpr char kADBProgram[] = "adb";
inline constexpr char kTesseractProgram[] = "tesseract";
inline constexpr char kTessdataPrefixVariable[] = "TESSDATA_PREFIX";

// The platform-tools tree, written out once per instance.
class PlatformTools {
 public:
  PlatformTools(const EmbeddedFS& fs, ToolDirFunc tool_dir, internal::utils::Logger logger)
      : fs_(fs), tool_dir_(std::move(tool_dir)), logger_(std::move(logger)) {}

  // The first call writes the tree out; a failure then stays for good.
  // Fails with "ADB executable not found: <cause>" when the program is not
  // (or no longer) in the folder.
  base::Result<std::string> GetADBPath();

 private:
  const EmbeddedFS& fs_;
  ToolDirFunc tool_dir_;
  internal::utils::Logger logger_;
  base::OnceResult<std::string> once_;
};

// The Tesseract tree, written out once per instance.
class TesseractTools {
 public:
  TesseractTools(const EmbeddedFS& fs, ToolDirFunc tool_dir, std::FILE* out = stdout)
      : fs_(fs), tool_dir_(std::move(tool_dir)), out_(out) {}

  // The tesseract folder. The first call writes the tree out and, when
  // that succeeds, sets TESSDATA_PREFIX to its "tessdata" folder for the
  // rest of the process; a failure then stays for good.
  base::Result<std::string> Initialize();
  // The program's path in that folder, whether or not the file is there;
  // "failed to initialize tesseract: <cause>" after a failed write-out.
  base::Result<std::string> GetExecutablePath();

 private:
  const EmbeddedFS& fs_;
  ToolDirFunc tool_dir_;
  std::FILE* out_;
  base::OnceResult<std::string> once_;
};

// The process's tools, on the built-in trees and the engine's tools folder.
base::Result<std::string> GetADBPath();
base::Result<std::string> GetExecutablePath();
base::Result<std::string> InitializeTesseract();

}  // namespace tools
