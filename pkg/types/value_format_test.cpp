#include "pkg/types/value_format.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace types {
namespace {

void ExpectFormatTable() {
  struct Case {
    Value in;
    std::string out;
  } cases[] = {
      {Value(1e6), "1e+06"},
      {Value(1234567.0), "1.234567e+06"},
      {Value(123456.0), "123456"},
      {Value(0.0001), "0.0001"},
      {Value(0.00001), "1e-05"},
      {Value(-0.0), "-0"},
      {Value(2.5), "2.5"},
      {Value(3.0), "3"},
      {Value(std::nan("")), "NaN"},
      {Value(HUGE_VAL), "+Inf"},
      {Value(-HUGE_VAL), "-Inf"},
      {Value(42), "42"},
      {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value("a b"), "a b"},
      {Value(""), ""},
      {Value(), "<nil>"},
      {Value(ValueList{}), "[]"},
      {Value(ValueList{1, 2.5, "x", Value(), ValueList{true, ValueList{}}}), "[1 2.5 x <nil> [true []]]"},
      {Value::FromBytes(std::string("hi")), "[104 105]"},
      {Value::FromBytes(std::string("\xff\x00", 2)), "[255 0]"},
      {Value::FromBytes(std::string()), "[]"},
      {Value(ValueMap{{"b", 2}, {"a", ValueList{1e6}}, {"c", ValueMap{}}}), "map[a:[1e+06] b:2 c:map[]]"},
      {Value(IntMap{{"y2", 40}, {"x1", 10}, {"y1", 20}, {"x2", 30}}), "map[x1:10 x2:30 y1:20 y2:40]"},
      {Value(DetectedObjectList{{{{1, 2}, {11, 12}}, {6, 7}, 0}, {{{0, 0}, {5, 5}}, {0, 5}, 0.8f}}),
       "[{{{1 2} {11 12}} {6 7} 0} {{{0 0} {5 5}} {0 5} 0.8}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.in), c.out) << c.out;
}

TEST(ValueFormatTest, DefaultForm) { ExpectFormatTable(); }

TEST(ValueFormatTest, DefaultFormIgnoresCommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not generated";
  ExpectFormatTable();
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(ValueFormatTest, FmtPrintsTheDefaultForm) {
  EXPECT_EQ(fmt::format("cannot convert {} to int", Value(ValueList{1, "a"})), "cannot convert [1 a] to int");
  EXPECT_EQ(fmt::format("{}", Value()), "<nil>");
}

}  // namespace
}  // namespace types
