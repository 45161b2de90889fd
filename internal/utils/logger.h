// A small structured, levelled logger: records carry a message and named
// fields, in the order they were added, and go to every writer of the
// logger. Loggers are cheap to copy; sub-loggers (With) share the writers
// and add fields. Both the engine's and the workbench's diagnostic loggers
// are built from these pieces with different writers and settings. This is
// the diagnostic log; what a run's user sees is its run log (types::Logger).
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"

namespace internal::utils {

// Fatal and panic mark records written just before the program gives up;
// logging them does not end the process: the caller does.
enum class Level { kTrace, kDebug, kInfo, kWarn, kError, kFatal, kPanic };

// "trace", "debug", "info", "warn", "error", "fatal", "panic".
std::string_view LevelName(Level level);
// "TRC", "DBG", "INF", "WRN", "ERR", "FTL", "PNC".
std::string_view LevelAbbrev(Level level);

// The time source of records and of log rotation; tests pass a fake.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// A field's value: text, integer, float, bool or an error (written as its text).
class FieldValue {
 public:
  using Storage = std::variant<std::string, int64_t, uint64_t, double, bool, base::Error>;

  FieldValue(const char* text) : v_(std::string(text)) {}             // NOLINT
  FieldValue(std::string text) : v_(std::move(text)) {}               // NOLINT
  FieldValue(std::string_view text) : v_(std::string(text)) {}        // NOLINT
  FieldValue(bool b) : v_(b) {}                                       // NOLINT
  FieldValue(base::Error error) : v_(std::move(error)) {}             // NOLINT
  template <std::signed_integral T>
    requires(!std::same_as<T, bool>)
  FieldValue(T n) : v_(static_cast<int64_t>(n)) {}                    // NOLINT
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  FieldValue(T n) : v_(static_cast<uint64_t>(n)) {}                   // NOLINT
  template <std::floating_point T>
  FieldValue(T f) : v_(static_cast<double>(f)) {}                     // NOLINT

  const Storage& Get() const { return v_; }

 private:
  Storage v_;
};

struct Field {
  std::string key;
  FieldValue value;
};

// An error's text under the conventional key "error".
inline Field Err(const base::Error& error) { return Field{"error", error}; }

// A read-only view of fields: a braced list at the call site
// (`{{"port", 5555}, Err(e)}`) or a vector built elsewhere. Valid for the
// call it is passed to.
class Fields {
 public:
  Fields() = default;
  Fields(std::initializer_list<Field> list) : items_(list.begin(), list.size()) {}  // NOLINT
  Fields(std::span<const Field> items) : items_(items) {}                          // NOLINT
  Fields(const std::vector<Field>& items) : items_(items) {}                       // NOLINT

  const Field* begin() const { return items_.data(); }
  const Field* end() const { return items_.data() + items_.size(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::span<const Field> items_;
};

// One record as writers see it; valid only during Writer::Write.
struct Record {
  Level level = Level::kInfo;
  std::chrono::system_clock::time_point time;
  std::string_view message;
  std::span<const Field> context;  // the logger's fields, in the order added
  Fields fields;                   // the record's own, in the order given
};

// Where records go. Write is called from any thread at once and must not
// let a failure reach the caller.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(const Record& record) = 0;
};

class Logger {
 public:
  // A logger that writes nowhere.
  Logger();
  // Records at `min_level` and above go to each writer in turn; `clock`
  // (default: the system clock) stamps them.
  Logger(std::vector<std::shared_ptr<Writer>> writers, Level min_level, WallClock clock = {});

  // A sub-logger whose records carry these fields after this logger's own.
  Logger With(std::string key, FieldValue value) const;
  Logger With(Fields fields) const;

  void Trace(std::string_view message, Fields fields = {}) const { Log(Level::kTrace, message, fields); }
  void Debug(std::string_view message, Fields fields = {}) const { Log(Level::kDebug, message, fields); }
  void Info(std::string_view message, Fields fields = {}) const { Log(Level::kInfo, message, fields); }
  void Warn(std::string_view message, Fields fields = {}) const { Log(Level::kWarn, message, fields); }
  void Error(std::string_view message, Fields fields = {}) const { Log(Level::kError, message, fields); }
  void Fatal(std::string_view message, Fields fields = {}) const { Log(Level::kFatal, message, fields); }
  void Panic(std::string_view message, Fields fields = {}) const { Log(Level::kPanic, message, fields); }
  void Log(Level level, std::string_view message, Fields fields = {}) const;

  bool Enabled(Level level) const;
  Level MinLevel() const;
  std::span<const Field> Context() const { return *context_; }

 private:
  struct Core;
  Logger(std::shared_ptr<const Core> core, std::shared_ptr<const std::vector<Field>> context)
      : core_(std::move(core)), context_(std::move(context)) {}

  std::shared_ptr<const Core> core_;
  std::shared_ptr<const std::vector<Field>> context_;
};

}  // namespace internal::utils
