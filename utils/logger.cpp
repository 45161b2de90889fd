#include "utils/logger.h"

#include <utility>
#include <vector>

#include "base/once.h"
#include "base/product.h"
#include "internal/utils/console_writer.h"
#include "internal/utils/json_writer.h"
#include "internal/utils/log_output.h"
#include "utils/folders.h"

namespace utils {
namespace {

base::Result<std::string> DefaultLogsDir() {
  // An unknown data folder leaves the path empty, which the creation below
  // then reports.
  auto app = getAppDir();
  return app ? *app + "/logs" : std::string();
}

}  // namespace

WorkbenchLogger NewWorkbenchLogger(const AppConfig& config, WorkbenchLoggerOptions options) {
  using internal::utils::Writer;
  WorkbenchLogger out;
  const Level level = config.LogLevel == "debug" ? Level::kDebug : Level::kInfo;

  std::vector<std::shared_ptr<Writer>> writers;
  auto console = std::make_shared<internal::utils::StreamOutput>(options.console);
  writers.push_back(std::make_shared<internal::utils::ConsoleWriter>(console, /*colour=*/true));

  auto dir = options.logs_dir ? options.logs_dir() : DefaultLogsDir();
  const std::string logs = dir ? *dir : std::string();
  if (auto made = ensurePrivateDirExists(logs); !made) {
    std::fprintf(options.notices, "Error creating log directory: %s\n", made.error().What().c_str());
    std::fflush(options.notices);
  } else {
    internal::utils::RotatingFileOptions file = std::move(options.file);
    file.path = logs + "/" + std::string(base::product::kWorkbenchLogFile);
    file.file_mode = 0600;
    if (!file.clock) file.clock = options.clock;
    out.log_file = file.path;
    auto rotating = std::make_shared<internal::utils::RotatingFile>(std::move(file));
    writers.push_back(std::make_shared<internal::utils::JsonWriter>(std::move(rotating)));
  }

  if (config.Sentry.Enabled) {
    ReporterOptions reporter = std::move(options.reporter);
    reporter.dsn = config.Sentry.DSN;
    reporter.environment = config.Sentry.Environment;
    reporter.release = config.Sentry.Version;
    reporter.tags = {{"version", config.Sentry.Version}};
    reporter.attach_stacktrace = true;
    auto made = ErrorReporter::New(std::move(reporter));
    if (!made) {
      std::fprintf(options.notices, "sentry initialization failed %s\n", made.error().What().c_str());
      std::fflush(options.notices);
    } else if (*made) {
      // An empty DSN gives no client: reporting is not configured.
      out.reporter = *made;
      writers.push_back(std::make_shared<ReportingWriter>(out.reporter, options.reporting));
    }
  }

  out.writers = static_cast<int>(writers.size());
  out.logger = Logger(std::move(writers), level, std::move(options.clock));
  return out;
}

const Logger& GetLogger() {
  // Never destroyed: tasks may still log while statics are torn down.
  static auto* once = new base::OnceResult<const Logger*>();
  const auto& made =
      once->Get([]() -> base::Result<const Logger*> { return new Logger(NewWorkbenchLogger(Config()).logger); });
  if (!made) {
    static const Logger* none = new Logger();
    return *none;
  }
  return **made;
}

const Logger& DefaultLogger() {
  static const Logger* logger = new Logger(
      {std::make_shared<internal::utils::JsonWriter>(std::make_shared<internal::utils::StreamOutput>(stderr))},
      Level::kTrace);
  return *logger;
}

}  // namespace utils
