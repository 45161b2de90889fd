// The user-log lines of a flow command: every line begins with the
// command's name from the macro document in brackets, "[Check] ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "pkg/types/logger.h"

namespace flow {

class CommandLog {
 public:
  CommandLog(types::Logger& logger, std::string_view name) : logger_(logger), prefix_(fmt::format("[{}] ", name)) {}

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
  // An "ERROR" line carrying `error`'s text.
  template <typename... Args>
  void Error(const base::Error& error, fmt::format_string<Args...> format, Args&&... args) const {
    logger_.Error(Line(format, std::forward<Args>(args)...), error);
  }

 private:
  types::Logger& logger_;
  std::string prefix_;
};

// Drops a command's per-visit parameter cache on every way out of Execute
// (an exception included), so that the next visit resolves afresh.
template <typename Params>
class ClearOnExit {
 public:
  ClearOnExit(std::optional<Params>& cache, const CommandLog& log) : cache_(cache), log_(log) {}
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;
  ~ClearOnExit() {
    cache_.reset();
    // A destructor must not throw, least of all while an exception unwinds.
    try {
      log_.Debug("Clearing resolved parameters");
    } catch (...) {  // NOLINT(bugprone-empty-catch): the line is only diagnostic
    }
  }

 private:
  std::optional<Params>& cache_;
  const CommandLog& log_;
};

}  // namespace flow
