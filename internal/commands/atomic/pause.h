// Millisecond counts from the macro document as waits and deadlines. A
// document may hold any integer, and adding a huge one to the clock would
// overflow the time point, so counts saturate at a bound that is forever for
// any run.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/context.h"

namespace atomic {

// The longest wait or time limit a command takes.
inline constexpr std::chrono::hours kMaxPause{24 * 365 * 100};

// `ms` as a clock duration: 0 for 0 and less, at most kMaxPause.
base::Clock::duration PauseDuration(int64_t ms);

// a + b, held at the int64 bounds instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b);

// Why `ctx` ended, for a command that met the run's cancellation and fails
// with the context's own error.
base::Error ContextError(const base::Context& ctx);

// Whole milliseconds since `start`, the fraction dropped.
int64_t MillisSince(base::Clock::time_point start);

}  // namespace atomic
