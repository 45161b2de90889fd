// The per-command error settings. Only the command base's retry operation
// reads them; a failing command ends the run whatever they say.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pkg/types/kinds.h"

namespace types {

struct ErrorConfig {
  ErrorAction Action = std::string(kErrorActionStop);
  // A command to go to on error; empty by default.
  std::string TargetBlockId;
  // Further attempts after the first.
  int64_t MaxRetries = 1;
  std::chrono::nanoseconds RetryInterval{0};

  friend bool operator==(const ErrorConfig&, const ErrorConfig&) = default;
};

}  // namespace types
