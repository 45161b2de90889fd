#include "internal/commands/atomic/text_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace atomic {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

TEST(TextFilterTest, Table) {
  struct Case {
    std::string text, filter, pattern;
    double min, max;
    std::string stored, display;
  };
  const std::vector<Case> cases = {
      {"Level 42\n", "none", "", kNone, kNone, "Level 42\n", "Level 42\n"},
      {"Level 42 of 99", "pattern", R"(\d+)", kNone, kNone, "42", "42"},
      {"Level 42", "pattern", R"(L(e)v)", kNone, kNone, "Lev", "Lev"},
      {"Level 42", "pattern", R"(x+)", kNone, kNone, "", ""},
      {"a\nb", "pattern", R"(a.b)", kNone, kNone, "", ""},
      // Leftmost-first, as a backtracking matcher finds it.
      {"abcd", "pattern", R"(a|ab|abc)", kNone, kNone, "a", "a"},

      {"Total: 1,234 pts", "integerOnly", "", kNone, kNone, "1234.000000", "1234"},
      {"Score 12 of 1,000", "integerOnly", "", kNone, kNone, "1000.000000", "1000"},
      {"-42", "integerOnly", "", kNone, kNone, "-42.000000", "-42"},
      {"12,345,678", "integerOnly", "", kNone, kNone, "12345678.000000", "12345678"},
      {"no digits", "integerOnly", "", kNone, kNone, "", ""},
      {"99999999999999999999", "integerOnly", "", kNone, kNone, "", ""},
      {"5", "integerOnly", "", 10, 100, "", ""},
      {"50", "integerOnly", "", 10, 100, "50.000000", "50"},
      {"500", "integerOnly", "", 10, kNone, "500.000000", "500"},
      {"5", "integerOnly", "", 10, kNone, "", ""},
      {"10", "integerOnly", "", 10, 10, "10.000000", "10"},

      {"1234.5", "floatOnly", "", kNone, kNone, "1234.500000", "1234.500000"},
      {"1,234.56", "floatOnly", "", kNone, kNone, "1234.560000", "1234.560000"},
      {".5", "floatOnly", "", kNone, kNone, "0.500000", "0.500000"},
      {"-0.25", "floatOnly", "", kNone, kNone, "-0.250000", "-0.250000"},
      {"1,234", "floatOnly", "", kNone, kNone, "1234.000000", "1234.000000"},
      {"Price 3.99 now", "floatOnly", "", kNone, kNone, "3.990000", "3.990000"},
      {"none here", "floatOnly", "", kNone, kNone, "", ""},
      {"3.5", "floatOnly", "", kNone, 3, "", ""},
  };
  PatternPool pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + " on " + c.text);
    auto got = ApplyTextFilter(c.text, c.filter, c.pattern, c.min, c.max, pool);
    ASSERT_TRUE(got) << got.error().What();
    EXPECT_EQ(got->Stored, c.stored);
    EXPECT_EQ(got->Display, c.display);
  }
  // One entry per distinct pattern applied.
  EXPECT_EQ(pool.Size(), 5u);
}

TEST(TextFilterTest, Refusals) {
  PatternPool pool;
  auto lookahead = ApplyTextFilter("abc", "pattern", "a(?=b)", kNone, kNone, pool);
  ASSERT_FALSE(lookahead);
  EXPECT_EQ(lookahead.error().What().rfind("invalid pattern: ", 0), 0u) << lookahead.error().What();
  EXPECT_EQ(pool.Size(), 0u);

  auto other = ApplyTextFilter("abc", "digits", "", kNone, kNone, pool);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().What(), "unsupported filter: digits");
}

TEST(TextFilterTest, PoolCompilesEachPatternOnce) {
  PatternPool pool;
  auto a = pool.Get(R"(\d+)");
  auto b = pool.Get(R"(\d+)");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(pool.Size(), 1u);
  auto backref = CompilePattern(R"((a)\1)");
  ASSERT_FALSE(backref);
  EXPECT_EQ(backref.error().What().rfind("error parsing regexp: ", 0), 0u);
}

}  // namespace
}  // namespace atomic
