// Compiled regular expressions by pattern text, shared by the executions of
// one `read_text` command. Patterns are RE2 syntax (no backreferences, no
// look-around) with leftmost-first matching.
#pragma once

#include <re2/re2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace atomic {

// Compiles `pattern` quietly (RE2 would otherwise print every refused
// pattern on standard error); the compile error's text on failure.
base::Result<std::shared_ptr<const re2::RE2>> CompilePattern(const std::string& pattern);

// The first match of `re` in `text` (leftmost-first), or nothing.
std::optional<std::string> FirstMatch(const re2::RE2& re, std::string_view text);

// Only grows: one entry per distinct pattern text that compiled.
class PatternPool {
 public:
  // The pooled expression for `pattern`, compiled and added when missing.
  base::Result<std::shared_ptr<const re2::RE2>> Get(const std::string& pattern);
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<const re2::RE2>, std::less<>> patterns_;
};

}  // namespace atomic
