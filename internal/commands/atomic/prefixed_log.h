// The user-log lines of one device command: every line begins with the
// command's name from the macro document in brackets, "[Tap OK] ...".
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "pkg/types/logger.h"

namespace atomic {

class PrefixedLog {
 public:
  PrefixedLog(types::Logger& logger, std::string_view name) : logger_(logger), prefix_(fmt::format("[{}] ", name)) {}

  // The message with the prefix in front, for errors whose text is a log line.
  template <typename... Args>
  std::string Line(fmt::format_string<Args...> format, Args&&... args) const {
    return prefix_ + fmt::format(format, std::forward<Args>(args)...);
  }

  template <typename... Args>
  void Debug(fmt::format_string<Args...> format, Args&&... args) const {
    logger_.Debug(Line(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  void User(fmt::format_string<Args...> format, Args&&... args) const {
    logger_.User(Line(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  void Warn(fmt::format_string<Args...> format, Args&&... args) const {
    logger_.Warn(Line(format, std::forward<Args>(args)...));
  }
  // An "ERROR" line; `error` may be absent.
  template <typename... Args>
  void Error(const base::OptionalError& error, fmt::format_string<Args...> format, Args&&... args) const {
    logger_.Error(Line(format, std::forward<Args>(args)...), error);
  }

 private:
  types::Logger& logger_;
  std::string prefix_;
};

}  // namespace atomic
