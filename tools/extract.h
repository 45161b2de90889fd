// Writing a built-in tool tree out to the tools folder. Only entries whose
// path does not exist are written: an existing file is never compared or
// rewritten, an existing folder is not entered, and nothing is deleted.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/utils/logger.h"
#include "tools/embedded_fs.h"

namespace tools {

// A tool's folder in the tools folder, created when missing
// (internal::utils::getThirdPartySubDir by default).
using ToolDirFunc = std::function<base::Result<std::string>(std::string_view tool)>;

// Writes the built-in file `embedded_path` to `target` with mode 0755,
// creating or truncating it.
base::Status extractFile(const EmbeddedFS& fs, std::string_view embedded_path, const std::string& target);

// Writes the missing entries of the built-in folder `embedded_dir` into
// `target`, folder by folder; the first failure ends it.
base::Status extractDirectory(const EmbeddedFS& fs, std::string_view embedded_dir, const std::string& target);

// Writes the missing files of "assets/platform-tools" into the
// "platform-tools" tool folder and returns that folder. Logs on `logger`.
base::Result<std::string> extractPlatformTools(const EmbeddedFS& fs, const ToolDirFunc& tool_dir,
                                               const internal::utils::Logger& logger);

// Writes the missing entries of "assets/tesseract" into the "tesseract"
// tool folder and returns that folder, announcing it on `out`.
base::Result<std::string> extractTesseractFiles(const EmbeddedFS& fs, const ToolDirFunc& tool_dir, std::FILE* out);

}  // namespace tools
