// The per-device run log that the interpreter and every command write to.
//
// The engine keeps two logs, named apart everywhere: the run log (this
// interface, kept per device run and shown to the user) and the diagnostic
// log (internal::utils::Logger: structured records on the console and in
// the log files, for developers and support).
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "pkg/types/log_entry.h"

namespace types {

class Logger {
 public:
  virtual ~Logger() = default;

  virtual void Clear() = 0;
  virtual void Debug(std::string_view message) = 0;
  // An "ERROR" entry; a given error's text is appended to the message and
  // kept in the entry's metadata. `error` may be absent.
  virtual void Error(std::string_view message, const base::OptionalError& error) = 0;
  virtual std::vector<LogEntry> GetLogs() = 0;
  virtual void Info(std::string_view message) = 0;
  // An "OPERATION" entry; the error is treated as for Error.
  virtual void Operation(std::string_view message, const base::OptionalError& error) = 0;
  // What the macro's user should read.
  virtual void User(std::string_view message) = 0;
  virtual void Warn(std::string_view message) = 0;
};

}  // namespace types
