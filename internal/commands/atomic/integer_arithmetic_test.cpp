#include "internal/commands/atomic/integer_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace atomic {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The build traps on any undefined behaviour (UBSan without recovery), so
// every wrapping row would abort the test if it overflowed signed values.
TEST(IntegerArithmeticTest, WrapsAroundInTwosComplement) {
  EXPECT_EQ(WrappingAdd(kMax, 1), kMin);
  EXPECT_EQ(WrappingAdd(kMin, -1), kMax);
  EXPECT_EQ(WrappingAdd(2, 3), 5);
  EXPECT_EQ(WrappingSub(kMin, 1), kMax);
  EXPECT_EQ(WrappingSub(0, kMin), kMin);
  EXPECT_EQ(WrappingSub(0, 1), -1);
  EXPECT_EQ(WrappingMul(int64_t{1} << 62, 4), 0);
  EXPECT_EQ(WrappingMul(3037000500, 3037000500), -9223372036709301616);
  EXPECT_EQ(WrappingMul(kMin, -1), kMin);
  EXPECT_EQ(WrappingMul(-6, 7), -42);
}

TEST(IntegerArithmeticTest, DividesTowardZeroAndSurvivesTheSmallestByMinusOne) {
  EXPECT_EQ(WrappingDiv(7, 2), 3);
  EXPECT_EQ(WrappingDiv(-7, 2), -3);
  EXPECT_EQ(WrappingDiv(7, -2), -3);
  EXPECT_EQ(WrappingDiv(kMin, -1), kMin);
  EXPECT_EQ(WrappingDiv(kMax, -1), -kMax);
  EXPECT_EQ(WrappingDiv(kMin, 1), kMin);
}

TEST(IntegerArithmeticTest, TruncatesOnlyWhatFitsInt64) {
  EXPECT_EQ(TruncateToInt64(2.7), 2);
  EXPECT_EQ(TruncateToInt64(-2.7), -2);
  EXPECT_EQ(TruncateToInt64(-0.0), 0);
  EXPECT_EQ(TruncateToInt64(-0x1p63), kMin);
  EXPECT_EQ(TruncateToInt64(0x1p63 - 1024), int64_t{0x7ffffffffffffc00});
  EXPECT_EQ(TruncateToInt64(0x1p63), std::nullopt);
  EXPECT_EQ(TruncateToInt64(-0x1p63 - 2048), std::nullopt);
  EXPECT_EQ(TruncateToInt64(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(TruncateToInt64(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(TruncateToInt64(-std::numeric_limits<double>::infinity()), std::nullopt);
}

}  // namespace
}  // namespace atomic
