// A run log for tests that keeps every entry in memory, with the error text
// kept apart from the message so that tests can check both.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pkg/types/log_entry.h"
#include "pkg/types/logger.h"

namespace engine::testing {

class RecordingLogger : public types::Logger {
 public:
  struct Line {
    std::string level;
    std::string message;
    std::string error;  // empty when none was given

    // "LEVEL message", with ": error" after it when an error was given.
    std::string Text() const { return error.empty() ? level + " " + message : level + " " + message + ": " + error; }
  };

  void Clear() override {
    std::lock_guard lock(mu_);
    lines_.clear();
  }
  void Debug(std::string_view message) override { Add(types::kLogDebug, message, std::nullopt); }
  void Error(std::string_view message, const base::OptionalError& error) override {
    Add(types::kLogError, message, error);
  }
  std::vector<types::LogEntry> GetLogs() override {
    std::lock_guard lock(mu_);
    std::vector<types::LogEntry> entries;
    for (const Line& line : lines_) {
      types::LogEntry entry;
      entry.Level = line.level;
      entry.Message = line.error.empty() ? line.message : line.message + ": " + line.error;
      entry.Metadata.Error = line.error;
      entries.push_back(std::move(entry));
    }
    return entries;
  }
  void Info(std::string_view message) override { Add(types::kLogInfo, message, std::nullopt); }
  void Operation(std::string_view message, const base::OptionalError& error) override {
    Add(types::kLogOperation, message, error);
  }
  void User(std::string_view message) override { Add(types::kLogUser, message, std::nullopt); }
  void Warn(std::string_view message) override { Add(types::kLogWarn, message, std::nullopt); }

  std::vector<Line> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Every line's Text(), in order.
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> texts;
    for (const Line& line : lines_) texts.push_back(line.Text());
    return texts;
  }

 private:
  void Add(std::string_view level, std::string_view message, const base::OptionalError& error) {
    std::lock_guard lock(mu_);
    lines_.push_back(Line{std::string(level), std::string(message), error ? error->What() : std::string()});
  }

  mutable std::mutex mu_;
  std::vector<Line> lines_;
};

}  // namespace engine::testing
