#include "internal/commands/atomic/integer_arithmetic.h"

namespace atomic {

namespace {

// Unsigned to signed is modular since C++20.
int64_t FromBits(uint64_t bits) { return static_cast<int64_t>(bits); }
uint64_t ToBits(int64_t v) { return static_cast<uint64_t>(v); }

}  // namespace

int64_t WrappingAdd(int64_t a, int64_t b) { return FromBits(ToBits(a) + ToBits(b)); }

int64_t WrappingSub(int64_t a, int64_t b) { return FromBits(ToBits(a) - ToBits(b)); }

int64_t WrappingMul(int64_t a, int64_t b) { return FromBits(ToBits(a) * ToBits(b)); }

int64_t WrappingDiv(int64_t a, int64_t b) {
  if (b == -1) return WrappingSub(0, a);
  return a / b;
}

std::optional<int64_t> TruncateToInt64(double d) {
  // NaN fails both comparisons; -2^63 and 2^63 are exact doubles.
  if (!(d >= -0x1p63 && d < 0x1p63)) return std::nullopt;
  return static_cast<int64_t>(d);
}

}  // namespace atomic
