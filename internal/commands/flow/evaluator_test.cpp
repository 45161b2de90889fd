/*
 * Runs the condition evaluator on tables of texts and compares what it gives with fixed results.
 * Condition rows go through a shared checker that parses and then evaluates, so a row states at
 * which of the two stages it ends; date rows go straight to ParseDateTime. Texts without a zone
 * are read as local time, so the tests that depend on dates first pin the process's TZ variable
 * with a guard object that must outlive their checks. The remaining tests look at the parsed
 * operands, at quoting, at NaN and at inputs of a megabyte.
 */
#include "internal/commands/flow/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace flow {
namespace {

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may no longer be
  // valid once the environment changes. TZ belongs to the whole process, so two of these alive on
  // different threads would overwrite each other; nested ones unwind correctly, as the inner one
  // is destroyed first.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ in tzset; without the call, local time conversions could
    // go on using the zone read earlier.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was not set is removed again rather than set to an empty text, since the C
    // library treats an unset TZ and an empty one differently.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Holds nothing when TZ was not set at construction.
  std::optional<std::string> old_;
};

// Central Europe: UTC+1, and UTC+2 from the last Sunday of March to the
// last Sunday of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// How far a condition gets. The two errors are kept apart because a text can be good grammar and
// still have no value: "null == 5" parses and fails in Evaluate, while "5 = 5" never becomes an
// expression.
enum class Outcome { kTrue, kFalse, kParseError, kEvalError };

// One row of a condition table. The error fragment is read for the two error outcomes only; kTrue
// and kFalse rows leave it out.
struct Case {
  std::string text;
  Outcome outcome;
  std::string error = "";  // a fragment of the error's text
};

// Takes one row through ParseExpression and, if that succeeds, Evaluate, stopping at the stage
// where the row expects an error. A failed ASSERT returns from this function only, so the caller's
// loop still checks the remaining rows.
void Check(const Case& c) {
  // Adds the row's text to any failure below, which would otherwise show only a line shared by
  // every row.
  SCOPED_TRACE(c.text);
  base::Result<Expression> parsed = ParseExpression(c.text);
  if (c.outcome == Outcome::kParseError) {
    ASSERT_FALSE(parsed) << "parsed although it should not";
    EXPECT_NE(parsed.error().What().find(c.error), std::string::npos) << parsed.error().What();
    return;
  }
  ASSERT_TRUE(parsed) << parsed.error().What();
  base::Result<EvalValue> value = parsed->Evaluate();
  if (c.outcome == Outcome::kEvalError) {
    ASSERT_FALSE(value) << "evaluated although it should not";
    EXPECT_NE(value.error().What().find(c.error), std::string::npos) << value.error().What();
    return;
  }
  ASSERT_TRUE(value) << value.error().What();
  // std::get throws when the variant holds another type, so the kind is settled first.
  ASSERT_TRUE(std::holds_alternative<bool>(*value));
  EXPECT_EQ(std::get<bool>(*value), c.outcome == Outcome::kTrue);
}

// Equality across kinds is simply false, while ordering across kinds is an error: 5 == "5" gives
// false, 10 > "abc" fails. Strings order by bytes, so "2" > "10" holds because '2' is above '1',
// although 2 > 10 does not. In the row with 'it"s' the double quote at offset 3 closes the
// literal, which leaves the s at offset 4 where an operator should be. "5<-5" reads as 5 < -5, as
// the minus is no part of an operator.
TEST(EvaluatorTest, ExpressionsAsTheJumpCommandWritesThem) {
  const std::vector<Case> cases = {
      {"5 == 5", Outcome::kTrue},
      {"5 != 5", Outcome::kFalse},
      {"5 == \"5\"", Outcome::kFalse},
      {"\"abc\" < \"abd\"", Outcome::kTrue},
      {"\"abd\" <= \"abc\"", Outcome::kFalse},
      {"\"abc\" >= \"abc\"", Outcome::kTrue},
      {"\"ab\" < \"abc\"", Outcome::kTrue},
      {"\"\xC3\xA9\" > \"z\"", Outcome::kTrue},  // bytes compare unsigned
      {"10 > \"abc\"", Outcome::kEvalError, "type error: > needs two numbers or two strings, got number and string"},
      {"true == false", Outcome::kFalse},
      {"true != false", Outcome::kTrue},
      {"true == true", Outcome::kTrue},
      {"true > false", Outcome::kEvalError, "got boolean and boolean"},
      {"\"true\" == true", Outcome::kFalse},
      {"\"true\" != true", Outcome::kTrue},
      {"null == 5", Outcome::kEvalError, "unknown name null"},
      {"5 == null", Outcome::kEvalError, "unknown name null"},
      {"Inf == 1", Outcome::kEvalError, "unknown name Inf"},
      {"-Inf < 1", Outcome::kEvalError, "unknown name Inf"},
      {"NaN != NaN", Outcome::kEvalError, "unknown name NaN"},
      {"True == true", Outcome::kEvalError, "unknown name True"},
      {"1e5 == 1", Outcome::kParseError, "number followed by the word \"e5\""},
      {"+5 == 5", Outcome::kParseError, "unexpected \"+\" at offset 0"},
      {"5 abc", Outcome::kParseError, "expected an operator"},
      {"5abc == 5", Outcome::kParseError, "number followed by the word \"abc\""},
      {"-5 < 0", Outcome::kTrue},
      {"- 5 == -5", Outcome::kTrue},
      {"-0 == 0", Outcome::kTrue},
      {"--5 == 5", Outcome::kParseError, "a minus sign must precede a number"},
      {"-\"5\" == 5", Outcome::kParseError, "a minus sign must precede a number"},
      {"-true == 5", Outcome::kParseError, "a minus sign must precede a number"},
      {".5 == 0.5", Outcome::kTrue},
      {"5. == 5", Outcome::kTrue},
      {"0.1 == 0.10", Outcome::kTrue},
      {"2 > 10", Outcome::kFalse},
      {"\"2\" > \"10\"", Outcome::kTrue},
      {"1000000000000000000000 == 1000000000000000000001", Outcome::kTrue},  // both round to one float
      {"1" + std::string(400, '0') + " > 1" + std::string(300, '0'), Outcome::kTrue},  // infinity
      {"0." + std::string(400, '0') + "1 == 0", Outcome::kTrue},
      {"1.2.3 == 1", Outcome::kParseError, "unexpected \".\" after the number"},
      {". == 1", Outcome::kParseError, "unexpected \".\""},
      {"'a' == \"a\"", Outcome::kTrue},
      {"'it\"s' == 'it'", Outcome::kParseError, "expected an operator at offset 4"},  // either quote ends a literal
      {"\"a\\\"b\" == 'a\\'b'", Outcome::kFalse},
      {"\"a\\\\\" == 'a\\\\'", Outcome::kTrue},
      {"\"\\n\" == \"n\"", Outcome::kTrue},  // a backslash takes the next byte as it is
      {"\"abc == \"abc\"", Outcome::kParseError, "expected an operator"},
      {"\"abc\" == \"abc", Outcome::kParseError, "unterminated string literal starting at offset 9"},
      {"\"abc\\\" == 1", Outcome::kParseError, "unterminated string literal"},
      {"\"abc\\", Outcome::kParseError, "unterminated string literal"},
      {"", Outcome::kParseError, "missing operand"},
      {"   ", Outcome::kParseError, "missing operand"},
      {"5", Outcome::kParseError, "missing operator"},
      {"5 ==", Outcome::kParseError, "missing operand"},
      {"== 5", Outcome::kParseError, "unexpected \"=\" at offset 0"},
      {"5 = 5", Outcome::kParseError, "unknown operator \"=\""},
      {"5 =< 5", Outcome::kParseError, "unknown operator \"=<\""},
      {"5 <> 5", Outcome::kParseError, "unknown operator \"<>\""},
      {"5 === 5", Outcome::kParseError, "unknown operator \"===\""},
      {"5 == 5 == true", Outcome::kParseError, "unexpected \"=\" after the expression"},
      {"5 == 5 5", Outcome::kParseError, "after the expression"},
      {"(5 == 5)", Outcome::kParseError, "unexpected \"(\""},
      {"[1 2] == 5", Outcome::kParseError, "unexpected \"[\""},
      {"map[a:1] == 5", Outcome::kParseError, "expected an operator"},
      {"5 == 5\x01", Outcome::kParseError, "unexpected byte 0x01"},
      {"\t5\n==\r\n5 ", Outcome::kTrue},
      {"5<=5", Outcome::kTrue},
      {"5<-5", Outcome::kFalse},
      {"\"\" == ''", Outcome::kTrue},
      {"\"\" < \"a\"", Outcome::kTrue},
  };
  for (const Case& c : cases) Check(c);
}

// Both sides become seconds before they are compared. With the zone at UTC+1, "2024-03-05 11:00"
// and "2024-03-05T10:00:00Z" are both 1709632800. A clock time may be negative here: "12:05AM" is
// 300 - 3600 = -3300, still below "1:00AM", which is 0. A text that just misses a layout, such as
// the one with a trailing space, stays a string and so is unequal to the date's number.
TEST(EvaluatorTest, DateAndTimeStringsCompareAsInstants) {
  ScopedTimeZone zone(kCentralEurope);
  const std::vector<Case> cases = {
      {"\"2024-03-05\" < \"2024-03-06\"", Outcome::kTrue},
      {"\"2024-03-05\" == \"2024-03-05 00:00:00\"", Outcome::kTrue},
      {"\"2024-03-05T10:00:00Z\" == \"2024-03-05T12:00:00+02:00\"", Outcome::kTrue},
      {"\"2024-03-05T10:00:00.999999999Z\" == \"2024-03-05T10:00:00Z\"", Outcome::kTrue},
      {"\"2024-03-05T10:00:00Z\" == 1709632800", Outcome::kTrue},
      {"\"2024-03-05 11:00\" == \"2024-03-05T10:00:00Z\"", Outcome::kTrue},  // local is UTC+1 in March
      {"\"Tue Mar  5 10:00:00 2024\" == \"2024-03-05 10:00:00\"", Outcome::kTrue},
      {"\"Tue Mar  5 10:00:00 UTC 2024\" == \"2024-03-05T10:00:00Z\"", Outcome::kTrue},
      {"\"Tue Mar 05 12:00:00 +0200 2024\" == \"2024-03-05T10:00:00Z\"", Outcome::kTrue},
      {"\"10:30AM\" > \"9:15AM\"", Outcome::kTrue},
      {"\"12:05AM\" < \"1:00AM\"", Outcome::kTrue},
      {"\"11:59 AM\" < \"12:00 PM\"", Outcome::kTrue},
      {"\"2024-03-05\" > \"abc\"", Outcome::kEvalError, "got number and string"},
      {"\"2024-02-30\" > 5", Outcome::kEvalError, "got string and number"},  // no such day: a text
      {"\"2024-03-05\" == \"2024-03-05 \"", Outcome::kFalse},
  };
  for (const Case& c : cases) Check(c);
}

// Each text is quoted, parsed back and compared with itself. No entry may read as a date, since
// its literal would then hold a number and the check for a string would fail. "42" shows that
// digits between quotes stay a text, and the entry with a NUL byte passes its length of 8 so that
// the bytes after the NUL are kept.
TEST(EvaluatorTest, QuotedTextsComeBackByteForByte) {
  EXPECT_EQ(QuoteString(R"(a"b'c\d)"), R"("a\"b\'c\\d")");
  const std::vector<std::string> texts = {
      "",
      "plain",
      "say \"hi\"",
      "it's",
      "C:\\Users\\",
      "\\",
      "ends with a backslash \\",
      "'\"\\'\"\\",
      "line one\nline two\r\n\t",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x85 \xF0\x9F\x8E\x89",
      std::string("nul\0byte", 8),
      "x\" == \"x",
      "42",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    base::Result<Expression> parsed = ParseExpression(QuoteString(text) + " == " + QuoteString(text));
    ASSERT_TRUE(parsed) << parsed.error().What();
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed->Left().value));
    EXPECT_EQ(std::get<std::string>(parsed->Left().value), text);
    base::Result<EvalValue> value = parsed->Evaluate();
    ASSERT_TRUE(value) << value.error().What();
    EXPECT_EQ(*value, EvalValue{true});
  }
}

// The left literal must hold the whole 15-byte text, quotes and operators included. It differs
// from "a", so the one comparison left gives false.
TEST(EvaluatorTest, QuotedTextCannotChangeTheExpression) {
  // Unquoted, this text would end the literal and add its own comparison.
  const std::string injected = "a\" == \"a\" != \"b";
  base::Result<Expression> parsed = ParseExpression(QuoteString(injected) + " == \"a\"");
  ASSERT_TRUE(parsed) << parsed.error().What();
  base::Result<EvalValue> value = parsed->Evaluate();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, EvalValue{false});
}

// Looks at the parsed parts without evaluating them. The minus is already applied to the number,
// so the left value is -2.5, and a literal leaves the operand's name unset.
TEST(EvaluatorTest, ParsesTheOperandsAndOperator) {
  base::Result<Expression> parsed = ParseExpression("-2.5 >= 'x'");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Left().value, EvalValue{-2.5});
  EXPECT_EQ(parsed->Op(), CompareOp::kGreaterEqual);
  EXPECT_EQ(parsed->Right().value, EvalValue{std::string("x")});
  EXPECT_FALSE(parsed->Left().name);

  // Words are accepted by the parser and refused only by Evaluate. The minus before Inf is not
  // kept in the name, which is why the evaluation error for "-Inf < 1" speaks of Inf.
  parsed = ParseExpression("null != -Inf");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Left().name, "null");
  EXPECT_EQ(parsed->Right().name, "Inf");
  EXPECT_EQ(CompareOpText(parsed->Op()), "!=");
}

// The word NaN parses as a name, not as a number, so the operands are built by hand. NaN is
// unequal even to itself: the five operators in the loop give false and != alone gives true.
TEST(EvaluatorTest, NanComparesAsIeeeDoes) {
  const double nan = std::nan("");
  for (CompareOp op :
       {CompareOp::kEqual, CompareOp::kGreater, CompareOp::kLess, CompareOp::kGreaterEqual, CompareOp::kLessEqual}) {
    base::Result<EvalValue> value = Expression({std::nullopt, nan}, op, {std::nullopt, nan}).Evaluate();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, EvalValue{false}) << CompareOpText(op);
  }
  base::Result<EvalValue> value = Expression({std::nullopt, nan}, CompareOp::kNotEqual, {std::nullopt, nan}).Evaluate();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, EvalValue{true});
}

// Each input has a run of 1 << 20 = 1048576 bytes, enough for quadratic work to show as a very
// slow test and for recursion per byte to risk the stack.
TEST(EvaluatorTest, LongInputsStayLinear) {
  const std::string long_text(1 << 20, 'a');
  // The right text is the left one plus a final "b", so the comparison has to pass over the full
  // common length before the shorter text counts as less.
  base::Result<Expression> parsed = ParseExpression(QuoteString(long_text) + " < " + QuoteString(long_text + "b"));
  ASSERT_TRUE(parsed);
  base::Result<EvalValue> value = parsed->Evaluate();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, EvalValue{true});

  // These three must fail cleanly: a run of minus signs with no number directly after the first,
  // an operator a megabyte long, and a run of opening brackets.
  EXPECT_FALSE(ParseExpression(std::string(1 << 20, '-') + "5 == 5"));
  EXPECT_FALSE(ParseExpression("5 " + std::string(1 << 20, '=') + " 5"));
  EXPECT_FALSE(ParseExpression(std::string(1 << 20, '(') + "5 == 5"));
}

// A text and its expected seconds, or nullopt when the text must be refused.
struct DateCase {
  std::string text;
  std::optional<int64_t> seconds;
};

// Compares whole optionals, so a refusal is never mistaken for a valid 0 or -1. EXPECT lets the
// remaining rows run after a mismatch.
void CheckDates(const std::vector<DateCase>& cases) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateTime(c.text), c.seconds);
  }
}

// 2006-01-02T15:04:05Z
constexpr int64_t kRef = 1136214245;

// Expected values are written as distances from kRef. A zone's offset is subtracted to reach UTC,
// so 15:04:05 at -07:00 is kRef + 7 * 3600. The row for 23:59:59 +0100 on 31 December 2005 goes
// back 15:04:05 to midnight of 2 January, one day more to 1 January, then 3601 seconds: one for
// the second before midnight and 3600 for the zone.
TEST(ParseDateTimeTest, ReadsEachLayout) {
  // Rows without a zone are local time, so they match kRef only while local time is UTC.
  ScopedTimeZone zone("UTC0");
  CheckDates({
      {"2006-01-02", kRef - 15 * 3600 - 4 * 60 - 5},
      {"2006-01-02 15:04", kRef - 5},
      {"2006-01-02T15:04", kRef - 5},
      {"2006-01-02 15:04:05", kRef},
      {"2006-01-02T15:04:05", kRef},
      {"2006-01-02 15:04:05.123", kRef},
      {"2006-01-02T15:04:05.999999999", kRef},
      {"2006-01-02T15:04:05Z", kRef},
      {"2006-01-02T15:04:05.5Z", kRef},
      {"2006-01-02T15:04:05-07:00", kRef + 7 * 3600},
      {"2006-01-02T15:04:05+05:30", kRef - 5 * 3600 - 30 * 60},
      {"2006-01-02 15:04:05-0700", kRef + 7 * 3600},
      {"2006-01-02 15:04-0700", kRef - 5 + 7 * 3600},
      {"2006-01-02T15:04:05.000000001-07:00", kRef + 7 * 3600},
      {"Mon Jan  2 15:04:05 2006", kRef},
      {"Mon Jan 2 15:04:05 2006", kRef},
      {"Mon Jan 02 15:04:05 2006", kRef},
      {"Mon Jan  2 15:04:05 UTC 2006", kRef},
      {"Mon Jan  2 15:04:05 GMT 2006", kRef},
      {"Mon Jan 02 15:04:05 -0700 2006", kRef + 7 * 3600},
      {"Sat Dec 31 23:59:59 +0100 2005", kRef - 15 * 3600 - 4 * 60 - 5 - 24 * 3600 - 3601},
      {"3:04PM", 15 * 3600 + 4 * 60},
      {"03:04PM", 15 * 3600 + 4 * 60},
      {"3:04 PM", 15 * 3600 + 4 * 60},
      {"3:04:05PM", 15 * 3600 + 4 * 60 + 5},
      {"3:04:05 PM", 15 * 3600 + 4 * 60 + 5},
      {"12:00AM", 0},
      {"12:30PM", 12 * 3600 + 30 * 60},
      {"11:59:59 PM", 86399},
      {"1969-12-31 23:59:59", -1},  // also mktime's failure value
      {"1969-12-31T23:59:59.9Z", -1},  // whole seconds round down
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"2024-02-29", 1709164800},
  });
}

// Most rows stay close to an accepted layout and break one rule, such as a missing digit, an extra
// space or a field out of range. 1900-02-29 is refused because a century year is a leap year only
// when 400 divides it.
TEST(ParseDateTimeTest, RefusesTextsOutsideTheLayouts) {
  // The PST row depends on this zone, since an abbreviation is accepted where it is the local one.
  ScopedTimeZone zone("UTC0");
  CheckDates({
      {"", std::nullopt},
      {"2006", std::nullopt},
      {"2006-1-02", std::nullopt},
      {"2006-01-2", std::nullopt},
      {"06-01-02", std::nullopt},
      {"2006/01/02", std::nullopt},
      {"2006-01-02 ", std::nullopt},
      {" 2006-01-02", std::nullopt},
      {"2006-01-02t15:04:05", std::nullopt},
      {"2006-01-02T15", std::nullopt},
      {"2006-01-02T15:04:5", std::nullopt},
      {"2006-01-02T15:04:05.", std::nullopt},
      {"2006-01-02T15:04.5", std::nullopt},
      {"2006-01-02T15:04:05z", std::nullopt},
      {"2006-01-02T15:04:05 Z", std::nullopt},
      {"2006-01-02T15:04:05-07", std::nullopt},
      {"2006-01-02T15:04:05-7:00", std::nullopt},
      {"2006-01-02T15:04:05+24:00", std::nullopt},
      {"2006-01-02T15:04:05ZZ", std::nullopt},
      {"2006-01-02T15:04:05 UTC", std::nullopt},
      {"2006-13-02", std::nullopt},
      {"2006-00-02", std::nullopt},
      {"2006-01-32", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2006-01-02T24:00", std::nullopt},
      {"2006-01-02T23:60", std::nullopt},
      {"2006-01-02T23:59:60", std::nullopt},
      {"mon Jan  2 15:04:05 2006", std::nullopt},
      {"Mon JAN  2 15:04:05 2006", std::nullopt},
      {"Monday Jan  2 15:04:05 2006", std::nullopt},
      {"Mon Jan   2 15:04:05 2006", std::nullopt},
      {"Mon Jan  12 15:04:05 2006", std::nullopt},
      {"Mon Jan 123 15:04:05 2006", std::nullopt},
      {"Mon Feb 30 15:04:05 2006", std::nullopt},
      {"Mon Jan  2 15:04 2006", std::nullopt},
      {"Mon Jan  2 15:04:05 06", std::nullopt},
      {"Mon Jan  2 15:04:05 2006 ", std::nullopt},
      {"Mon Jan  2 15:04:05 utc 2006", std::nullopt},
      {"Mon Jan  2 15:04:05 ZZ 2006", std::nullopt},
      {"Mon Jan  2 15:04:05 ABCDEF 2006", std::nullopt},
      {"Mon Jan  2 15:04:05 PST 2006", std::nullopt},  // neither UTC nor the local zone
      {"Mon Jan 02 15:04:05 -07:00 2006", std::nullopt},
      {"Mon Jan 02 15:04:05 -07 2006", std::nullopt},
      {"0:30AM", std::nullopt},
      {"13:00PM", std::nullopt},
      {"3:04pm", std::nullopt},
      {"3:04  PM", std::nullopt},
      {"3:4PM", std::nullopt},
      {"3:04", std::nullopt},
      {"3:60PM", std::nullopt},
      {"123:04PM", std::nullopt},
      {"3:04PMX", std::nullopt},
      {"15:04", std::nullopt},
      {"42", std::nullopt},
  });
}

// The same zone is one hour ahead of UTC in March and two in July, so 11:00 and 12:00 local time
// both stand for 10:00 UTC on their days. An abbreviation has to be the one in effect at that
// instant: CEST on 5 March is refused. "2024-03-05" is local midnight, 11 hours before winter, and
// "1:00AM" on 1970-01-01 is midnight UTC, hence 0.
TEST(ParseDateTimeTest, ReadsLocalTimeAndTheLocalZoneName) {
  ScopedTimeZone zone(kCentralEurope);
  const int64_t winter = 1709632800;  // 2024-03-05T10:00:00Z
  const int64_t summer = 1719828000;  // 2024-07-01T10:00:00Z
  CheckDates({
      {"2024-03-05 11:00", winter},
      {"2024-07-01 12:00:00", summer},
      {"2024-03-05", winter - 11 * 3600},
      {"Tue Mar  5 11:00:00 2024", winter},
      {"Tue Mar  5 11:00:00 CET 2024", winter},
      {"Mon Jul  1 12:00:00 CEST 2024", summer},
      {"Tue Mar  5 11:00:00 CEST 2024", std::nullopt},  // not in effect then
      {"Tue Mar  5 10:00:00 GMT 2024", winter},
      {"Tue Mar  5 10:00:00 EST 2024", std::nullopt},
      {"1:00AM", 0},
      {"2024-03-05T11:00:00Z", winter + 3600},
  });
}

}  // namespace
}  // namespace flow
