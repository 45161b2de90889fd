// The desktop back-end's plain log on standard error, apart from the
// engine's diagnostic logger: each line preceded by the local date and time
// ("2024/05/01 14:03:07 ") and written with one call, so lines from
// several threads never interleave.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace platform::desktop {

void StdLog(std::string_view line);

template <typename... Args>
void StdLogf(fmt::format_string<Args...> format, Args&&... args) {
  StdLog(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform::desktop
