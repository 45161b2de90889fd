// The parameter cache of the device-input commands (click, swipe,
// input_text, key_press): Validate resolves the parameters and keeps them
// for the Execute that follows, and Execute drops them on its way out, so
// the next run of the same command (a loop made by jumps) resolves afresh.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "pkg/types/logger.h"
#include "pkg/types/property.h"

namespace atomic {

// Drops a cache when it goes out of scope, on every way out of Execute, an
// exception included, with one debug line.
template <typename Params>
class ClearOnExit {
 public:
  ClearOnExit(std::optional<Params>& cache, types::Logger& logger, std::string line)
      : cache_(cache), logger_(logger), line_(std::move(line)) {}
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;
  ~ClearOnExit() {
    cache_.reset();
    // A destructor must not throw, least of all while an exception unwinds.
    try {
      logger_.Debug(line_);
    } catch (...) {
      // The line is only diagnostic; the cache is cleared either way.
    }
  }

 private:
  std::optional<Params>& cache_;
  types::Logger& logger_;
  std::string line_;
};

// The parsed property of that name; a property the map lacks reads as one
// without a source, which the resolver refuses.
inline const types::Property& PropertyOf(const types::PropertyMap& properties, const std::string& name) {
  static const types::Property* const kNone = new types::Property();
  auto it = properties.find(name);
  if (it == properties.end()) return *kNone;
  return it->second;
}

}  // namespace atomic
