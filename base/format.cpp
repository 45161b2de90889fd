/*
 * Converts numbers and time spans to text and back without consulting the process locale. Floats
 * go through to_chars, from_chars and fmt, with NaN and the infinities handled separately first so
 * that their spelling is fixed here. Durations are built from the smallest unit leftwards, and the
 * parsers return nothing unless the whole text is consumed.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace base {

namespace {

std::optional<std::string> NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return std::nullopt;
}

std::string ToChars(double value, std::chars_format format) {
  // Room for the longest fixed forms: 5e-324 takes 326 characters, and the largest doubles have
  // 309 digits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
  if (ec != std::errc()) return "?";  // cannot happen with this buffer size
  return std::string(buf, end);
}

}  // namespace

std::string FormatFloat(double value) {
  if (auto s = NonFinite(value)) return *s;
  // The scientific form is made first just to read the decimal exponent after rounding to shortest
  // digits. 123456 gives "1.23456e+05", exponent 5, so it is written in fixed form; 1e6 has
  // exponent 6 and stays "1e+06".
  std::string sci = ToChars(value, std::chars_format::scientific);
  auto e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  if (exponent < -4 || exponent >= 6) return sci;
  return ToChars(value, std::chars_format::fixed);
}

std::string FormatFloatPlain(double value) {
  if (auto s = NonFinite(value)) return *s;
  return ToChars(value, std::chars_format::fixed);
}

std::string FormatFloatFixed(double value, int decimals) {
  if (auto s = NonFinite(value)) return *s;
  // decimals must not be negative, as fmt rejects a negative precision.
  return fmt::format("{:.{}f}", value, decimals);
}

namespace {

// Writes v / 10^prec's fraction (".125"), trailing zeros and an empty
// fraction's point left out; returns v / 10^prec.
uint64_t AppendFraction(std::string& out, uint64_t v, int prec) {
  // Digits come off the low end, and zeros are skipped until the first nonzero one. With v = 1500,
  // prec = 3 and out = "µs", out becomes ".5µs" and 1 is returned.
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; i++) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) out = "." + digits + out;
  return v;
}

void PrependInt(std::string& out, uint64_t v) { out = std::to_string(v) + out; }

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds span) {
  int64_t d = span.count();
  bool negative = d < 0;
  // Unsigned negation keeps the minimum value well defined.
  uint64_t u = negative ? uint64_t{0} - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  std::string out;
  constexpr uint64_t kSecond = 1'000'000'000;
  // Without this, zero would take the nanosecond branch and read "0ns".
  if (u == 0) return "0s";
  if (u < kSecond) {
    int prec;
    if (u < 1'000) {
      prec = 0;
      out = "ns";
    } else if (u < 1'000'000) {
      prec = 3;
      out = "µs";
    } else {
      prec = 6;
      out = "ms";
    }
    u = AppendFraction(out, u, prec);
    PrependInt(out, u);
  } else {
    out = "s";
    u = AppendFraction(out, u, 9);
    // Minutes and hours appear only when reached, but lower units are then kept even at zero. 90 s
    // gives "30s", then "1m30s"; 3600 s gives "1h0m0s". Hours are not reduced further.
    PrependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out = "m" + out;
      PrependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out = "h" + out;
        PrependInt(out, u);
      }
    }
  }
  if (negative) out = "-" + out;
  return out;
}

std::optional<int64_t> ParseInt(std::string_view text) {
  // from_chars takes "-" but not "+", so the plus is removed by hand. The second sign is checked
  // because "+-1" would otherwise parse as -1.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Refuses overflow as well as trailing text: "7 " stops before the blank, so end falls short.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {
// Folds ASCII letters of a only, so b must be given in lower case.
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}
}  // namespace

std::optional<double> ParseFloat(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (EqualsFold(text, "inf") || EqualsFold(text, "infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
  if (EqualsFold(text, "nan")) return std::nan("");
  // from_chars would take "inf"/"nan" spellings and hex only in some forms;
  // digits, a point and an exponent are all a float literal may hold here.
  if (!(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return std::nullopt;
  double value = 0;
  // On "0x10" this reads the 0 and stops at the x, so the end check refuses it. For "1e400" the
  // whole text is consumed and only ec tells of the failure.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  // Out of range (1e400) is an error, as a strict float parser reports it.
  if (ec != std::errc()) return std::nullopt;
  // Negating last keeps the sign of zero: "-0" reads back as -0.0.
  return negative ? -value : value;
}

}  // namespace base
