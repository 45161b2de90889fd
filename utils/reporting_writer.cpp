#include "utils/reporting_writer.h"

#include <string>
#include <utility>
#include <variant>

namespace utils {
namespace {

using internal::utils::Field;
using internal::utils::Level;

nlohmann::json ExtraValue(const internal::utils::FieldValue& value, size_t max_text) {
  return std::visit(
      [&](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v.size() > max_text ? v.substr(0, max_text) + "..." : v;
        } else if constexpr (std::is_same_v<T, base::Error>) {
          return v.What();
        } else {
          return v;
        }
      },
      value.Get());
}

}  // namespace

std::string_view ReportLevel(Level level) {
  switch (level) {
    case Level::kTrace:
    case Level::kDebug:
      return "debug";
    case Level::kInfo:
      return "info";
    case Level::kWarn:
      return "warning";
    case Level::kError:
      return "error";
    case Level::kFatal:
    case Level::kPanic:
      return "fatal";
  }
  return "error";
}

ReportingWriter::ReportingWriter(std::shared_ptr<ErrorReporter> reporter, ReportingWriterOptions options)
    : reporter_(std::move(reporter)), options_(options) {}

void ReportingWriter::Write(const internal::utils::Record& record) {
  if (record.level < Level::kError) {
    std::lock_guard lock(mu_);
    breadcrumbs_.push_back({record.time, std::string(ReportLevel(record.level)), std::string(record.message)});
    while (breadcrumbs_.size() > options_.max_breadcrumbs) breadcrumbs_.pop_front();
    return;
  }
  ReportEvent event;
  event.time = record.time;
  event.level = std::string(ReportLevel(record.level));
  event.message = std::string(record.message);
  auto add = [&](const Field& f) {
    if (f.key == "error" && event.error.empty()) {
      if (const auto* e = std::get_if<base::Error>(&f.value.Get())) {
        event.error = e->What();
        return;
      }
      if (const auto* s = std::get_if<std::string>(&f.value.Get())) {
        event.error = *s;
        return;
      }
    }
    event.extra.emplace_back(f.key, ExtraValue(f.value, options_.max_extra_text));
  };
  for (const Field& f : record.context) add(f);
  for (const Field& f : record.fields) add(f);
  {
    std::lock_guard lock(mu_);
    event.breadcrumbs.assign(breadcrumbs_.begin(), breadcrumbs_.end());
  }
  // The writer's own frames and the logger's are of no interest.
  event.stack = CaptureStack(2);
  reporter_->Capture(event);
  if (record.level >= Level::kFatal) (void)reporter_->Flush(options_.fatal_flush);
}

}  // namespace utils
