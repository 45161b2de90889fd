/*
 * Checks the text forms of floats and durations and the strictness of the parsers with tables of
 * exact expectations. The float table is run both in the current locale and in one with a decimal
 * comma, and must give the same text in each.
 */
#include "base/format.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::chrono_literals;

// Pairs such as 999999 with 1e6, and 0.0001 with 0.00001, sit on either side of the two switches
// to exponent form. Each failure prints the expected text to identify its row.
void ExpectFloatTable() {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {1e6, "1e+06"},       {1234567.0, "1.234567e+06"},
      {123456.0, "123456"}, {0.0001, "0.0001"},
      {0.00001, "1e-05"},   {-0.0, "-0"},
      {0.0, "0"},           {2.5, "2.5"},
      {-3.25, "-3.25"},     {0.1, "0.1"},
      {1e21, "1e+21"},      {1e100, "1e+100"},
      {5e-324, "5e-324"},   {std::nan(""), "NaN"},
      {HUGE_VAL, "+Inf"},   {-HUGE_VAL, "-Inf"},
      {999999.0, "999999"}, {1.5e-4, "0.00015"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.in), c.out) << c.out;
}

TEST(FormatTest, FloatDefaultForm) { ExpectFloatTable(); }

TEST(FormatTest, FloatDefaultFormIgnoresCommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that old points to.
  std::string saved = old ? old : "C";
  // A failed setlocale leaves the locale unchanged, so skipping here needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not generated";
  ExpectFloatTable();
  EXPECT_EQ(FormatFloatFixed(1.5, 2), "1.50");
  EXPECT_EQ(ParseFloat("1.5"), 1.5);
  // The locale belongs to the whole process, so later tests would inherit the comma. The EXPECT
  // checks above do not leave the test early, so this line is reached.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatTest, PlainAndFixed) {
  EXPECT_EQ(FormatFloatPlain(2.0), "2");
  EXPECT_EQ(FormatFloatPlain(1e-6), "0.000001");
  EXPECT_EQ(FormatFloatPlain(1e21), "1000000000000000000000");
  EXPECT_EQ(FormatFloatPlain(-0.5), "-0.5");
  // The seventh decimal rounds the sixth up, from 6 to 7.
  EXPECT_EQ(FormatFloatFixed(0.1234567, 6), "0.123457");
  EXPECT_EQ(FormatFloatFixed(2.0, 1), "2.0");
}

TEST(FormatTest, Duration) {
  // The minimum value has no positive int64_t counterpart, so its row covers the unsigned
  // negation; 1h + 1ms shows that zero minutes and seconds stay while trailing zeros of the
  // fraction go.
  struct Case {
    std::chrono::nanoseconds in;
    const char* out;
  } cases[] = {
      {0ns, "0s"},       {100ns, "100ns"},
      {1500ns, "1.5µs"}, {250ms, "250ms"},
      {1500ms, "1.5s"},  {90s, "1m30s"},
      {1h, "1h0m0s"},    {-2s, "-2s"},
      {5s, "5s"},        {1h + 1ms, "1h0m0.001s"},
      {100ms, "100ms"},  {std::chrono::nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.in), c.out) << c.out;
}

TEST(FormatTest, ParseInt) {
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_EQ(ParseInt("9223372036854775807"), std::numeric_limits<int64_t>::max());
  // The last text is one above the int64_t maximum accepted just before.
  for (const char* bad : {"", " 7", "7 ", "0x10", "+", "+-1", "++1", "1.5", "9223372036854775808"}) {
    EXPECT_FALSE(ParseInt(bad).has_value()) << bad;
  }
}

TEST(FormatTest, ParseFloat) {
  EXPECT_EQ(ParseFloat("4.5"), 4.5);
  EXPECT_EQ(ParseFloat("+4.5"), 4.5);
  EXPECT_EQ(ParseFloat("-1e-05"), -1e-05);
  EXPECT_EQ(ParseFloat(".5"), 0.5);
  EXPECT_EQ(ParseFloat("Inf"), HUGE_VAL);
  EXPECT_EQ(ParseFloat("-infinity"), -HUGE_VAL);
  // NaN compares unequal even to itself, so it cannot be checked with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
  // "1,5" must fail as well: parsing stops at the comma and leaves text over.
  for (const char* bad : {"", " 1", "1 ", "abc", "1e400", "--1", "0x10", "1,5"}) {
    EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace base
