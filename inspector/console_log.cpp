#include "inspector/console_log.h"

#include <ctime>

#include "internal/utils/log_encode.h"

namespace inspector {

std::string ConsoleLineWriter::Format(const internal::utils::Record& record) {
  const std::time_t t = std::chrono::system_clock::to_time_t(record.time);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::string line =
      fmt::format("{:02}:{:02}:{:02} {}", tm.tm_hour, tm.tm_min, tm.tm_sec, internal::utils::LevelAbbrev(record.level));
  if (!record.message.empty()) {
    line += ' ';
    line += record.message;
  }
  auto add = [&](const internal::utils::Field& f) {
    line += ' ';
    line += f.key;
    line += '=';
    internal::utils::AppendConsoleValue(line, f.value);
  };
  for (const auto& f : record.context) add(f);
  for (const auto& f : record.fields) add(f);
  line += '\n';
  return line;
}

void ConsoleLineWriter::Write(const internal::utils::Record& record) { out_->Write(Format(record)); }

internal::utils::Logger NewConsoleLogger(std::shared_ptr<internal::utils::Output> out) {
  if (!out) out = std::make_shared<internal::utils::StreamOutput>(stdout);
  return internal::utils::Logger({std::make_shared<ConsoleLineWriter>(std::move(out))}, internal::utils::Level::kInfo);
}

}  // namespace inspector
