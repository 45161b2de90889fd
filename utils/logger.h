// The workbench logger and the process's default logger.
//
// The workbench logger is one process-wide levelled logger, made on the
// first GetLogger call. Its writers, in order: coloured console lines on
// standard output; "app.log" in the data folder's "logs" (JSON lines,
// rotated at 100 MB, 5 old files kept for at most 14 days, compressed; the
// folder and files for the user alone, since debug records carry user
// data); and, when error reporting is enabled and configured, the
// error-reporting writer. Level: debug when the setting LogLevel is exactly
// "debug", else info, for every writer. Services derive sub-loggers with the
// field "service", the flow model with "function".
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "internal/utils/logger.h"
#include "internal/utils/rotating_file.h"
#include "utils/config.h"
#include "utils/reporting_writer.h"

namespace utils {

using internal::utils::Err;
using internal::utils::Field;
using internal::utils::Fields;
using internal::utils::Level;
using internal::utils::Logger;

struct WorkbenchLoggerOptions {
  // The logs folder: the data folder's "logs" by default.
  std::function<base::Result<std::string>()> logs_dir;
  std::FILE* console = stdout;
  // Where the set-up's own notices go ("Error creating log directory: ...").
  std::FILE* notices = stdout;
  internal::utils::WallClock clock;
  // Size, count, age and compression limits (path and mode set by the builder).
  internal::utils::RotatingFileOptions file;
  // The reporting client's and writer's settings beyond the DSN and names.
  ReporterOptions reporter;
  ReportingWriterOptions reporting;
};

struct WorkbenchLogger {
  Logger logger;
  int writers = 0;            // how many writers it has
  std::string log_file;       // "app.log"'s path; empty without the file writer
  std::shared_ptr<ErrorReporter> reporter;  // null without the reporting writer
};

// Builds a workbench logger from `config`; GetLogger builds the process's
// one with the defaults.
WorkbenchLogger NewWorkbenchLogger(const AppConfig& config, WorkbenchLoggerOptions options = {});

// The workbench logger, made once (concurrent first callers wait) from the
// process's settings, which Init must have stored before.
const Logger& GetLogger();

// The process's default logger: one JSON object per line ("level", "time",
// "message", "error" and the named fields) on standard error, every level,
// no file. A few services write through it instead of the workbench logger.
const Logger& DefaultLogger();

}  // namespace utils
