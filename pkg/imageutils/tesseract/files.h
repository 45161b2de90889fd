// Whole-file reads and writes with errors that name the path and the
// system's reason.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace imageutils::tesseract {

// Creates or truncates `path` (mode 0666 before the umask) and writes `data`.
base::Status WriteWholeFile(const std::string& path, std::string_view data);

base::Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace imageutils::tesseract
