/*
 * Builds log records and passes them to the writers in turn, on the caller's thread. Writers,
 * level and clock sit in one core shared by a logger, its copies and its sub-loggers, while the
 * context fields belong to each sub-logger. Both are held as pointers to const and not changed
 * after construction, so Log takes no lock.
 */
#include "internal/utils/logger.h"

namespace internal::utils {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kTrace:
      return "trace";
    case Level::kDebug:
      return "debug";
    case Level::kInfo:
      return "info";
    case Level::kWarn:
      return "warn";
    case Level::kError:
      return "error";
    case Level::kFatal:
      return "fatal";
    case Level::kPanic:
      return "panic";
  }
  return "info";
}

std::string_view LevelAbbrev(Level level) {
  switch (level) {
    case Level::kTrace:
      return "TRC";
    case Level::kDebug:
      return "DBG";
    case Level::kInfo:
      return "INF";
    case Level::kWarn:
      return "WRN";
    case Level::kError:
      return "ERR";
    case Level::kFatal:
      return "FTL";
    case Level::kPanic:
      return "PNC";
  }
  return "???";
}

struct Logger::Core {
  std::vector<std::shared_ptr<Writer>> writers;
  Level min_level = Level::kInfo;
  WallClock clock;
};

// The empty writer list is what silences it: Enabled is false even for levels above kError.
Logger::Logger() : Logger(std::vector<std::shared_ptr<Writer>>{}, Level::kError) {}

Logger::Logger(std::vector<std::shared_ptr<Writer>> writers, Level min_level, WallClock clock) {
  auto core = std::make_shared<Core>();
  core->writers = std::move(writers);
  core->min_level = min_level;
  // An empty std::function would throw when called, so it is replaced here once.
  core->clock = clock ? std::move(clock) : WallClock([] { return std::chrono::system_clock::now(); });
  core_ = std::move(core);
  context_ = std::make_shared<const std::vector<Field>>();
}

Logger Logger::With(std::string key, FieldValue value) const { return With({Field{std::move(key), std::move(value)}}); }

Logger Logger::With(Fields fields) const {
  // Works on a copy, so this logger and others sharing its context do not gain the new fields.
  auto context = std::make_shared<std::vector<Field>>(*context_);
  context->insert(context->end(), fields.begin(), fields.end());
  return Logger(core_, std::move(context));
}

bool Logger::Enabled(Level level) const { return level >= core_->min_level && !core_->writers.empty(); }

Level Logger::MinLevel() const { return core_->min_level; }

void Logger::Log(Level level, std::string_view message, Fields fields) const {
  if (!Enabled(level)) return;
  Record record;
  record.level = level;
  record.message = message;
  // The record only borrows the message and fields, which is why a writer may not keep them after
  // Write returns.
  record.context = *context_;
  record.fields = fields;
  try {
    record.time = core_->clock();
  } catch (...) {
    record.time = std::chrono::system_clock::now();
  }
  for (const auto& writer : core_->writers) {
    // Logging is never a reason for the caller to fail.
    try {
      // Each writer has its own try block, so one that throws does not keep the record from those
      // after it.
      writer->Write(record);
    } catch (...) {
    }
  }
}

}  // namespace internal::utils
