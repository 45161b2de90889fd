// Diagnostic lines of the image utilities on standard error, each prefixed
// with the local date and time ("2024/05/01 13:45:07 ").
#pragma once

#include <string_view>

namespace imageutils {

void LogDiagnostic(std::string_view line);

}  // namespace imageutils
