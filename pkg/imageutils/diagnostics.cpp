#include "pkg/imageutils/diagnostics.h"

#include <time.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace imageutils {

void LogDiagnostic(std::string_view line) {
  const time_t now = ::time(nullptr);
  struct tm local{};
  ::localtime_r(&now, &local);
  std::string text = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, line);
  // One write per line, so that lines of concurrent matches do not interleave.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace imageutils
