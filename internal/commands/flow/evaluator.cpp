#include "internal/commands/flow/evaluator.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include <fmt/format.h>

namespace flow {
namespace {

// ---------------------------------------------------------------------------
// Dates and times. Names come from these tables, never from the locale.

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Reads a date layout left to right; every step either consumes what it
// expects or reports failure.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool PeekDigit() const { return pos_ < text_.size() && IsDigit(text_[pos_]); }

  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  // Exactly `count` digits.
  bool Digits(int count, int& out) {
    if (text_.size() - pos_ < static_cast<size_t>(count)) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    out = value;
    return true;
  }

  // One or two digits.
  bool ShortNumber(int& out) {
    if (!Digits(1, out)) return false;
    int next = 0;
    if (PeekDigit() && Digits(1, next)) out = out * 10 + next;
    return true;
  }

  // One of `names`; its index in `out`.
  template <size_t N>
  bool Name(const std::array<std::string_view, N>& names, int& out) {
    for (size_t i = 0; i < N; ++i) {
      if (text_.substr(pos_).starts_with(names[i])) {
        pos_ += names[i].size();
        out = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  // A run of upper-case letters.
  std::string_view Letters() {
    size_t start = pos_;
    while (pos_ < text_.size() && IsUpper(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  void SkipDigits() {
    while (PeekDigit()) ++pos_;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

struct Fields {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// How the fields relate to UTC.
struct Zone {
  enum Kind { kLocal, kOffset, kNamed } kind = kLocal;
  int offset_seconds = 0;  // kOffset: east of UTC
  std::string_view name;   // kNamed
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool Valid(const Fields& f) {
  if (f.month < 1 || f.month > 12) return false;
  if (f.day < 1 || f.day > DaysInMonth(f.year, f.month)) return false;
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int64_t UtcSeconds(const Fields& f) {
  return DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// The fields read as local wall time; the zone's abbreviation at that
// instant in `abbreviation` when asked for.
std::optional<int64_t> LocalSeconds(const Fields& f, std::string* abbreviation = nullptr) {
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  std::tm check{};
  if (localtime_r(&t, &check) == nullptr) return std::nullopt;
  // -1 is both an instant (1969-12-31 23:59:59 UTC) and mktime's failure.
  if (t == -1 && (check.tm_year != tm.tm_year || check.tm_mon != tm.tm_mon || check.tm_mday != tm.tm_mday ||
                  check.tm_hour != tm.tm_hour || check.tm_min != tm.tm_min || check.tm_sec != tm.tm_sec)) {
    return std::nullopt;
  }
  if (abbreviation != nullptr) *abbreviation = check.tm_zone != nullptr ? check.tm_zone : "";
  return static_cast<int64_t>(t);
}

std::optional<int64_t> ToSeconds(const Fields& f, const Zone& zone) {
  if (!Valid(f)) return std::nullopt;
  switch (zone.kind) {
    case Zone::kOffset:
      return UtcSeconds(f) - zone.offset_seconds;
    case Zone::kNamed: {
      if (zone.name == "UTC" || zone.name == "GMT") return UtcSeconds(f);
      std::string local_name;
      std::optional<int64_t> local = LocalSeconds(f, &local_name);
      if (!local || local_name != zone.name) return std::nullopt;
      return local;
    }
    case Zone::kLocal:
      break;
  }
  return LocalSeconds(f);
}

// "-07:00" (with_colon) or "-0700".
bool NumericOffset(Cursor& c, bool allow_colon, Zone& zone) {
  int sign = 0;
  if (c.Take('+')) sign = 1;
  if (sign == 0 && c.Take('-')) sign = -1;
  if (sign == 0) return false;
  int hours = 0;
  int minutes = 0;
  if (!c.Digits(2, hours)) return false;
  if (allow_colon) c.Take(':');
  if (!c.Digits(2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  zone.kind = Zone::kOffset;
  zone.offset_seconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

// 2006-01-02, optionally with a time of day, fraction and numeric zone.
std::optional<int64_t> ParseIsoForm(std::string_view text) {
  Cursor c(text);
  Fields f;
  Zone zone;
  if (!c.Digits(4, f.year) || !c.Take('-') || !c.Digits(2, f.month) || !c.Take('-') || !c.Digits(2, f.day)) {
    return std::nullopt;
  }
  if (c.AtEnd()) return ToSeconds(f, zone);
  if (!c.Take(' ') && !c.Take('T')) return std::nullopt;
  if (!c.Digits(2, f.hour) || !c.Take(':') || !c.Digits(2, f.minute)) return std::nullopt;
  if (c.Take(':')) {
    if (!c.Digits(2, f.second)) return std::nullopt;
    if (c.Take('.')) {
      if (!c.PeekDigit()) return std::nullopt;
      c.SkipDigits();  // whole seconds only
    }
  }
  if (c.AtEnd()) return ToSeconds(f, zone);
  if (c.Take('Z')) {
    zone.kind = Zone::kOffset;
  } else if (!NumericOffset(c, true, zone)) {
    return std::nullopt;
  }
  if (!c.AtEnd()) return std::nullopt;
  return ToSeconds(f, zone);
}

// Mon Jan _2 15:04:05 [MST |-0700 ]2006
std::optional<int64_t> ParseCForm(std::string_view text) {
  Cursor c(text);
  Fields f;
  Zone zone;
  int weekday = 0;
  int month = 0;
  if (!c.Name(kWeekdays, weekday) || !c.Take(' ') || !c.Name(kMonths, month) || !c.Take(' ')) return std::nullopt;
  f.month = month + 1;
  if (c.Take(' ')) {
    if (!c.Digits(1, f.day)) return std::nullopt;
  } else if (!c.ShortNumber(f.day)) {
    return std::nullopt;
  }
  if (!c.Take(' ') || !c.Digits(2, f.hour) || !c.Take(':') || !c.Digits(2, f.minute) || !c.Take(':') ||
      !c.Digits(2, f.second) || !c.Take(' ')) {
    return std::nullopt;
  }
  if (c.Peek('+') || c.Peek('-')) {
    if (!NumericOffset(c, false, zone) || !c.Take(' ')) return std::nullopt;
  } else if (std::string_view name = c.Letters(); !name.empty()) {
    if (name.size() < 3 || name.size() > 5 || !c.Take(' ')) return std::nullopt;
    zone.kind = Zone::kNamed;
    zone.name = name;
  }
  if (!c.Digits(4, f.year) || !c.AtEnd()) return std::nullopt;
  return ToSeconds(f, zone);
}

// 3:04PM, 03:04 PM, 3:04:05PM: a time of day on 1970-01-01, local time.
std::optional<int64_t> ParseClockForm(std::string_view text) {
  Cursor c(text);
  Fields f;
  if (!c.ShortNumber(f.hour) || !c.Take(':') || !c.Digits(2, f.minute)) return std::nullopt;
  if (c.Take(':') && !c.Digits(2, f.second)) return std::nullopt;
  c.Take(' ');
  bool pm = false;
  if (c.Take('P')) {
    pm = true;
  } else if (!c.Take('A')) {
    return std::nullopt;
  }
  if (!c.Take('M') || !c.AtEnd()) return std::nullopt;
  if (f.hour < 1 || f.hour > 12) return std::nullopt;
  f.hour = f.hour % 12 + (pm ? 12 : 0);
  return ToSeconds(f, Zone{});
}

// ---------------------------------------------------------------------------
// Expressions.

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsOperatorChar(char c) { return c == '=' || c == '!' || c == '<' || c == '>'; }

// A byte for a message: printable ASCII in quotes, anything else in hex.
std::string Describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7f) return fmt::format("\"{}\"", c);
  return fmt::format("byte 0x{:02X}", byte);
}

double ToDouble(std::string_view digits) {
  // from_chars rejects neither ".5" nor "5."; only its range needs care.
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  if (ec == std::errc()) return value;
  // Out of range: past the largest float when a non-zero digit stands
  // before the point, else below the smallest.
  for (char c : digits) {
    if (c == '.') return 0;
    if (c != '0') return HUGE_VAL;
  }
  return 0;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  base::Result<Operand> ParseOperand() {
    SkipSpace();
    if (AtEnd()) return base::Fail("missing operand at the end of the expression");
    const char c = text_[pos_];
    if (IsQuote(c)) return ParseString();
    if (IsDigit(c) || c == '.') return ParseNumber(false);
    if (IsWordStart(c)) return ParseWord();
    if (c != '-') return base::Fail(base::Errorf("unexpected {} at offset {}", Describe(c), pos_));
    ++pos_;
    SkipSpace();
    if (!AtEnd() && (IsDigit(text_[pos_]) || text_[pos_] == '.')) return ParseNumber(true);
    // A negated name still names a value nobody supplies.
    if (!AtEnd() && IsWordStart(text_[pos_])) {
      base::Result<Operand> word = ParseWord();
      if (word && !word->name)
        return base::Fail(base::Errorf("a minus sign must precede a number, not {}", KindName(word->value)));
      return word;
    }
    return base::Fail(base::Errorf("a minus sign must precede a number at offset {}", pos_));
  }

  base::Result<CompareOp> ParseOperator() {
    SkipSpace();
    if (AtEnd()) return base::Fail("missing operator at the end of the expression");
    const size_t start = pos_;
    while (!AtEnd() && IsOperatorChar(text_[pos_])) ++pos_;
    const std::string_view op = text_.substr(start, pos_ - start);
    if (op.empty())
      return base::Fail(base::Errorf("expected an operator at offset {}, found {}", start, Describe(text_[start])));
    if (op == "==") return CompareOp::kEqual;
    if (op == "!=") return CompareOp::kNotEqual;
    if (op == ">") return CompareOp::kGreater;
    if (op == "<") return CompareOp::kLess;
    if (op == ">=") return CompareOp::kGreaterEqual;
    if (op == "<=") return CompareOp::kLessEqual;
    return base::Fail(base::Errorf("unknown operator \"{}\" at offset {}", op, start));
  }

  base::Status ExpectEnd() {
    SkipSpace();
    if (AtEnd()) return base::Ok();
    return base::Fail(base::Errorf("unexpected {} after the expression at offset {}", Describe(text_[pos_]), pos_));
  }

 private:
  bool AtEnd() const { return pos_ == text_.size(); }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }

  base::Result<Operand> ParseNumber(bool negative) {
    const size_t start = pos_;
    while (!AtEnd() && IsDigit(text_[pos_])) ++pos_;
    if (!AtEnd() && text_[pos_] == '.') {
      ++pos_;
      while (!AtEnd() && IsDigit(text_[pos_])) ++pos_;
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (digits == ".") return base::Fail(base::Errorf("unexpected \".\" at offset {}", start));
    if (!AtEnd() && IsWordChar(text_[pos_])) {
      const size_t word_start = pos_;
      while (!AtEnd() && IsWordChar(text_[pos_])) ++pos_;
      return base::Fail(base::Errorf("number followed by the word \"{}\" at offset {}",
                                     text_.substr(word_start, pos_ - word_start), word_start));
    }
    if (!AtEnd() && text_[pos_] == '.') {
      return base::Fail(base::Errorf("unexpected \".\" after the number at offset {}", pos_));
    }
    const double value = ToDouble(digits);
    return Operand{std::nullopt, negative ? -value : value};
  }

  base::Result<Operand> ParseWord() {
    const size_t start = pos_;
    while (!AtEnd() && IsWordChar(text_[pos_])) ++pos_;
    std::string word(text_.substr(start, pos_ - start));
    if (word == "true") return Operand{std::nullopt, true};
    if (word == "false") return Operand{std::nullopt, false};
    return Operand{std::move(word), false};
  }

  base::Result<Operand> ParseString() {
    const size_t start = pos_;
    std::string content;
    for (size_t i = start + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (IsQuote(c)) {
        pos_ = i + 1;
        if (std::optional<int64_t> seconds = ParseDateTime(content)) {
          return Operand{std::nullopt, static_cast<double>(*seconds)};
        }
        return Operand{std::nullopt, std::move(content)};
      }
      if (c == '\\') {
        if (++i == text_.size()) break;
        content += text_[i];
        continue;
      }
      content += c;
    }
    return base::Fail(base::Errorf("unterminated string literal starting at offset {}", start));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

bool Equal(const EvalValue& a, const EvalValue& b) {
  if (a.index() != b.index()) return false;
  return a == b;  // doubles by IEEE ==: NaN is unequal to itself
}

template <typename T>
bool Order(CompareOp op, const T& a, const T& b) {
  switch (op) {
    case CompareOp::kGreater:
      return a > b;
    case CompareOp::kLess:
      return a < b;
    case CompareOp::kGreaterEqual:
      return a >= b;
    case CompareOp::kLessEqual:
      return a <= b;
    case CompareOp::kEqual:
    case CompareOp::kNotEqual:
      break;
  }
  return false;
}

}  // namespace

std::string_view KindName(const EvalValue& value) {
  if (std::holds_alternative<bool>(value)) return "boolean";
  if (std::holds_alternative<double>(value)) return "number";
  return "string";
}

std::string_view CompareOpText(CompareOp op) {
  switch (op) {
    case CompareOp::kEqual:
      return "==";
    case CompareOp::kNotEqual:
      return "!=";
    case CompareOp::kGreater:
      return ">";
    case CompareOp::kLess:
      return "<";
    case CompareOp::kGreaterEqual:
      return ">=";
    case CompareOp::kLessEqual:
      return "<=";
  }
  return "?";
}

Expression::Expression(Operand left, CompareOp op, Operand right)
    : left_(std::move(left)), op_(op), right_(std::move(right)) {}

base::Result<EvalValue> Expression::Evaluate() const {
  for (const Operand* side : {&left_, &right_}) {
    if (side->name) return base::Fail("unknown name " + *side->name);
  }
  const EvalValue& a = left_.value;
  const EvalValue& b = right_.value;
  if (op_ == CompareOp::kEqual) return EvalValue{Equal(a, b)};
  if (op_ == CompareOp::kNotEqual) return EvalValue{!Equal(a, b)};
  if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
    return EvalValue{Order(op_, std::get<double>(a), std::get<double>(b))};
  }
  if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b)) {
    // string_view compares as unsigned bytes: byte-wise lexicographic order.
    return EvalValue{
        Order(op_, std::string_view(std::get<std::string>(a)), std::string_view(std::get<std::string>(b)))};
  }
  return base::Fail(base::Errorf("type error: {} needs two numbers or two strings, got {} and {}", CompareOpText(op_),
                                 KindName(a), KindName(b)));
}

base::Result<Expression> ParseExpression(std::string_view text) {
  Parser parser(text);
  base::Result<Operand> left = parser.ParseOperand();
  if (!left) return base::Fail(left.error());
  base::Result<CompareOp> op = parser.ParseOperator();
  if (!op) return base::Fail(op.error());
  base::Result<Operand> right = parser.ParseOperand();
  if (!right) return base::Fail(right.error());
  if (base::Status end = parser.ExpectEnd(); !end) return base::Fail(end.error());
  return Expression(std::move(*left), *op, std::move(*right));
}

std::string QuoteString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '\\' || IsQuote(c)) out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::optional<int64_t> ParseDateTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (IsDigit(text.front()) && text.size() >= 5 && text[4] == '-') return ParseIsoForm(text);
  if (IsDigit(text.front())) return ParseClockForm(text);
  return ParseCForm(text);
}

}  // namespace flow
