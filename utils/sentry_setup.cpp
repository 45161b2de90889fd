/*
 * Builds a reporter from the configuration and installs it process-wide only after construction
 * succeeds, so both early returns leave the process's reporter untouched.
 */
#include "utils/sentry_setup.h"

#include "utils/error_reporting.h"

namespace utils {

int setupSentry(const SentryConfig& config, std::FILE* err) {
  if (!config.Enabled) return 0;
  ReporterOptions options;
  options.dsn = config.DSN;
  options.environment = config.Environment;
  options.release = config.Version;
  options.tags = {{"version", config.Version}};
  options.attach_stacktrace = true;
  // Moving hands over the strings and tags, so `options` must not be read after this.
  auto reporter = ErrorReporter::New(std::move(options));
  if (!reporter) {
    std::fprintf(err, "sentry.Init: %s\n", reporter.error().What().c_str());
    std::fflush(err);
    return 1;
  }
  SetProcessReporter(*reporter);
  return 0;
}

}  // namespace utils
