// 64-bit integer arithmetic of the variable commands: two's-complement
// wrap-around instead of overflow, so a counter at the largest integer
// steps to the smallest. Signed overflow is undefined in C++, so the
// operations work on unsigned values.
#pragma once

#include <cstdint>
#include <optional>

namespace atomic {

int64_t WrappingAdd(int64_t a, int64_t b);
int64_t WrappingSub(int64_t a, int64_t b);
int64_t WrappingMul(int64_t a, int64_t b);
// The quotient truncated toward zero; `b` must not be 0. The smallest
// integer divided by -1 gives the smallest integer again (the hardware
// division traps on it).
int64_t WrappingDiv(int64_t a, int64_t b);

// `d` truncated toward zero, or nothing when it is NaN, infinite or outside
// the int64 range (where the conversion itself would be undefined).
std::optional<int64_t> TruncateToInt64(double d);

}  // namespace atomic
