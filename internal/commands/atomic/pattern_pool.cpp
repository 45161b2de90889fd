#include "internal/commands/atomic/pattern_pool.h"

#include <optional>

namespace atomic {

base::Result<std::shared_ptr<const re2::RE2>> CompilePattern(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(pattern, options);
  if (!re->ok()) return base::Fail(base::Errorf("error parsing regexp: {}", re->error()));
  return re;
}

std::optional<std::string> FirstMatch(const re2::RE2& re, std::string_view text) {
  re2::StringPiece match;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
    return std::nullopt;
  }
  return std::string(match.data(), match.size());
}

base::Result<std::shared_ptr<const re2::RE2>> PatternPool::Get(const std::string& pattern) {
  {
    std::lock_guard lock(mu_);
    if (auto it = patterns_.find(pattern); it != patterns_.end()) return it->second;
  }
  // Compiled outside the lock; a concurrent compile of the same text keeps
  // whichever entry came first.
  auto compiled = CompilePattern(pattern);
  if (!compiled) return base::Fail(compiled.error());
  std::lock_guard lock(mu_);
  return patterns_.emplace(pattern, std::move(*compiled)).first->second;
}

size_t PatternPool::Size() const {
  std::lock_guard lock(mu_);
  return patterns_.size();
}

}  // namespace atomic
