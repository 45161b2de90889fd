// The engine's diagnostic logger: console lines on standard output plus a
// size-rotated JSON-lines file "brackwell.log" in the logs folder, minimum
// level info, and the build's source revision as "git_revision" on every
// record. Parts of the engine derive sub-loggers that add "module".
#pragma once

#include <cstdio>
#include <string>

#include "internal/utils/logger.h"
#include "internal/utils/rotating_file.h"

namespace internal::utils {

struct EngineLoggerOptions {
  // Created (with parents) by the builder; when that fails, or it is empty,
  // the console is the only output, with colours, and no file is written.
  std::string logs_dir;
  std::string revision;  // the "git_revision" field
  // Size, count, age and compression limits; the path is set by the builder.
  RotatingFileOptions file;
  WallClock clock;  // record times and rotation; default: the system clock
  std::FILE* console = stdout;
};

// The set-up of the process-wide logger: the logs folder under the data
// folder ("" when it cannot be determined), the build's revision, and the
// default limits (100 MB, 5 backups, 14 days, compressed).
EngineLoggerOptions DefaultEngineLoggerOptions();

Logger NewEngineLogger(EngineLoggerOptions options);

// The engine's logger, set up on the first call (concurrent first callers
// wait for it) and alive until the process ends.
const Logger& GetLogger();

}  // namespace internal::utils
