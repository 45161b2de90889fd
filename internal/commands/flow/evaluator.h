// The condition evaluator behind jump_if: exactly `operand OP operand` with
// OP one of == != > < >= <=, over number literals, string literals and the
// words true and false. There are no functions and no named values, so any
// other word parses but fails to evaluate. The grammar is flat: parsing and
// evaluation are linear in the input and never recurse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace flow {

// A literal's value or a comparison's result: a boolean, a 64-bit float or
// a text (raw bytes, compared byte for byte).
using EvalValue = std::variant<bool, double, std::string>;

// "boolean", "number" or "string", as type errors name them.
std::string_view KindName(const EvalValue& value);

enum class CompareOp { kEqual, kNotEqual, kGreater, kLess, kGreaterEqual, kLessEqual };

// "==", "!=", ">", "<", ">=" or "<=".
std::string_view CompareOpText(CompareOp op);

// One side of a comparison: a literal's value, or a word naming a value
// (null, Inf, NaN, ...), which nothing can supply.
struct Operand {
  std::optional<std::string> name;
  EvalValue value;
};

class Expression {
 public:
  Expression(Operand left, CompareOp op, Operand right);

  // A boolean for each of the six operators. Fails with "unknown name <word>"
  // when an operand is a word, and with a type error naming both kinds when
  // an ordering operator meets anything but two numbers or two strings.
  base::Result<EvalValue> Evaluate() const;

  const Operand& Left() const { return left_; }
  CompareOp Op() const { return op_; }
  const Operand& Right() const { return right_; }

 private:
  Operand left_;
  CompareOp op_;
  Operand right_;
};

// Parses `operand OP operand`, white space between tokens skipped.
//   number:  digits with an optional point and fraction, a leading point
//            allowed ("5", "5.", ".5", "0.25"); no exponent, no "+"; a "-"
//            before it negates it. Too large a literal reads as infinity.
//   string:  from `"` or `'` to the next `"` or `'` (either); a backslash
//            takes the next byte literally. A string that reads as a date or
//            time (ParseDateTime) becomes that instant's seconds, a number.
//   true, false: booleans. Any other word [A-Za-z_][A-Za-z0-9_]* is a name.
// Grammar violations (a number followed by a word, a leading "+", a missing
// operand or operator, an unknown operator, trailing tokens, an unterminated
// string) fail here.
base::Result<Expression> ParseExpression(std::string_view text);

// `text` as a string literal whose parse gives back `text` byte for byte:
// between double quotes, with `\`, `"` and `'` each behind a backslash, so
// that text from the screen or a variable cannot end the literal early or
// change the expression around it.
std::string QuoteString(std::string_view text);

// Whole seconds since 1970-01-01 UTC (fractions dropped, rounding down) of a
// text in one of these layouts, or nothing:
//   2006-01-02
//   2006-01-02 15:04, 2006-01-02 15:04:05, 2006-01-02 15:04:05.000... ("T"
//     in place of the space too), each optionally followed directly by a
//     zone: "Z", "-07:00" or "-0700" (RFC 3339 is the "T", seconds and zone
//     form)
//   Mon Jan _2 15:04:05 2006        (the C library's form; the day is one or
//   Mon Jan _2 15:04:05 MST 2006     two digits, a single digit optionally
//   Mon Jan 02 15:04:05 -0700 2006   behind a padding space)
//   3:04PM, 3:04 PM, 3:04:05PM, 3:04:05 PM (hour 1 to 12, one or two digits)
// Month and weekday names are English, in the case shown; the weekday is
// checked as a name but not against the date. Without a zone the fields are
// local time. A zone name is UTC for "UTC" and "GMT", local time when it is
// the local zone's abbreviation at that instant (say "CET" or "CEST"), and
// any other name is refused (the text is then no date). A clock time alone
// is read on 1970-01-01, so later times of day are larger numbers.
std::optional<int64_t> ParseDateTime(std::string_view text);

}  // namespace flow
