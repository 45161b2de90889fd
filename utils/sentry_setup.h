// Start-up's set-up of error reporting.
#pragma once

#include <cstdio>

#include "utils/config.h"

namespace utils {

// Nothing (and 0) when reporting is disabled. Otherwise makes the process's
// reporter from the DSN, with stack traces on every report, the environment,
// the release name Version and the tag "version" = Version; an empty DSN
// leaves reporting unconfigured, which is no failure. A malformed DSN prints
// "sentry.Init: <error>" on `err` and answers the exit code 1.
int setupSentry(const SentryConfig& config, std::FILE* err = stderr);

}  // namespace utils
