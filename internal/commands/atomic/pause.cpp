#include "internal/commands/atomic/pause.h"

#include <limits>

namespace atomic {

base::Clock::duration PauseDuration(int64_t ms) {
  if (ms <= 0) return base::Clock::duration::zero();
  constexpr int64_t kMaxMillis = std::chrono::duration_cast<std::chrono::milliseconds>(kMaxPause).count();
  if (ms >= kMaxMillis) return std::chrono::duration_cast<base::Clock::duration>(kMaxPause);
  return std::chrono::duration_cast<base::Clock::duration>(std::chrono::milliseconds(ms));
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

base::Error ContextError(const base::Context& ctx) { return ctx.Err().value_or(base::CanceledError()); }

int64_t MillisSince(base::Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(base::Clock::now() - start).count();
}

}  // namespace atomic
