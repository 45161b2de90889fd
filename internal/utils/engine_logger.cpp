#include "internal/utils/engine_logger.h"

#include <memory>
#include <vector>

#include "base/product.h"
#include "internal/utils/build_info.h"
#include "internal/utils/console_writer.h"
#include "internal/utils/folders.h"
#include "internal/utils/json_writer.h"

namespace internal::utils {

EngineLoggerOptions DefaultEngineLoggerOptions() {
  EngineLoggerOptions options;
  // A folder error leaves the path empty, which the builder's own attempt
  // to create it then turns into the console-only fallback.
  if (auto dir = getSubDir(base::product::kLogsFolder)) options.logs_dir = *dir;
  options.revision = std::string(BuildRevision());
  return options;
}

Logger NewEngineLogger(EngineLoggerOptions options) {
  auto console = std::make_shared<StreamOutput>(options.console);
  std::vector<std::shared_ptr<Writer>> writers;
  if (!ensureDirExists(options.logs_dir)) {
    writers.push_back(std::make_shared<ConsoleWriter>(console, /*colour=*/true));
  } else {
    writers.push_back(std::make_shared<ConsoleWriter>(console, /*colour=*/false));
    RotatingFileOptions file = std::move(options.file);
    file.path = options.logs_dir + "/" + std::string(base::product::kEngineLogFile);
    if (!file.clock) file.clock = options.clock;
    writers.push_back(std::make_shared<JsonWriter>(std::make_shared<RotatingFile>(std::move(file))));
  }
  return Logger(std::move(writers), Level::kInfo, std::move(options.clock))
      .With("git_revision", std::move(options.revision));
}

const Logger& GetLogger() {
  // Never destroyed: run threads may still log while statics are torn down.
  static const Logger* logger = new Logger(NewEngineLogger(DefaultEngineLoggerOptions()));
  return *logger;
}

}  // namespace internal::utils
