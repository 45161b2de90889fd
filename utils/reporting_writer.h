// The logger's error-reporting writer: records of level error, fatal and
// panic become events; lower levels are kept as breadcrumbs (time, level and
// message only: named fields stay out, since some carry whole macro graphs)
// and go with the next event. After a fatal or panic record it waits for
// the report to be sent, at most `fatal_flush`, because the process is
// usually about to end.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "internal/utils/logger.h"
#include "utils/error_reporting.h"

namespace utils {

struct ReportingWriterOptions {
  size_t max_breadcrumbs = 100;
  std::chrono::milliseconds fatal_flush{std::chrono::seconds(3)};
  // The longest text of one named value in an event's "extra".
  size_t max_extra_text = 4096;
};

class ReportingWriter : public internal::utils::Writer {
 public:
  ReportingWriter(std::shared_ptr<ErrorReporter> reporter, ReportingWriterOptions options = {});
  void Write(const internal::utils::Record& record) override;

 private:
  std::shared_ptr<ErrorReporter> reporter_;
  const ReportingWriterOptions options_;
  std::mutex mu_;
  std::deque<Breadcrumb> breadcrumbs_;
};

// The reporting level of a log level: "debug", "info", "warning", "error",
// "fatal" (panic reports as fatal).
std::string_view ReportLevel(internal::utils::Level level);

}  // namespace utils
