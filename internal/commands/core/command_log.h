// What every command of the set shares around its own work: run-log lines
// that begin with the command's name from the macro document in brackets
// ("[Tap OK] ..."), the per-visit parameter cache dropped on every way out
// of Execute, and the lookup of a parsed property.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "pkg/types/logger.h"
#include "pkg/types/property.h"

namespace core {

class CommandLog {
 public:
  CommandLog(types::Logger& logger, std::string_view name) : logger_(logger), prefix_(fmt::format("[{}] ", name)) {}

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
  void Info(fmt::format_string<Args...> format, Args&&... args) const {
    logger_.Info(Line(format, std::forward<Args>(args)...));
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

// Drops a command's parameter cache when it goes out of scope — on every way
// out of Execute, an exception included — with one debug line, so that the
// next visit (a loop made by jumps, the next repetition) resolves afresh.
template <typename Params>
class ClearOnExit {
 public:
  ClearOnExit(std::optional<Params>& cache, types::Logger& logger, std::string line)
      : cache_(cache), logger_(logger), line_(std::move(line)) {}
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;
  ~ClearOnExit() {
    cache_.reset();
    // A destructor must not throw, least of all while an exception unwinds.
    try {
      logger_.Debug(line_);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the line is only diagnostic
    }
  }

 private:
  std::optional<Params>& cache_;
  types::Logger& logger_;
  std::string line_;
};

// The parsed property of that name. The parser guarantees every required
// property and every default; a missing one reads as a property without a
// source, which the resolver refuses with an error rather than a fault.
inline const types::Property& PropertyOf(const types::PropertyMap& properties, std::string_view name) {
  static const types::Property* const kNone = new types::Property();
  auto it = properties.find(std::string(name));
  if (it == properties.end()) return *kNone;
  return it->second;
}

}  // namespace core
