#include "internal/commands/atomic/text_filter.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <optional>

#include "base/format.h"

namespace atomic {
namespace {

// Compiled once for the process; the patterns are constant and valid.
const re2::RE2& Compiled(const char* pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  return *new re2::RE2(pattern, options);
}

const re2::RE2& GroupedInteger() {
  static const re2::RE2& re = Compiled(R"(-?\d{1,3}(,\d{3})+)");
  return re;
}

const re2::RE2& PlainInteger() {
  static const re2::RE2& re = Compiled(R"(-?\d+)");
  return re;
}

// Thousands groups or plain digits, then an optional fraction, or a bare
// fraction: "1234.5" reads whole, not as "123" then "4".
const re2::RE2& Decimal() {
  static const re2::RE2& re = Compiled(R"(-?(?:(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?|\.\d+))");
  return re;
}

std::string WithoutCommas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ',') out.push_back(c);
  }
  return out;
}

bool OutOfBounds(double value, double minValue, double maxValue) {
  if (!std::isnan(minValue) && value < minValue) return true;
  if (!std::isnan(maxValue) && value > maxValue) return true;
  return false;
}

}  // namespace

base::Result<FilteredText> applyNumericFilter(std::string_view text, std::string_view filter, double minValue,
                                              double maxValue) {
  double value = 0;
  std::string display;
  if (filter == kTextFilterIntegerOnly) {
    std::optional<std::string> found = FirstMatch(GroupedInteger(), text);
    if (!found) found = FirstMatch(PlainInteger(), text);
    if (!found) return FilteredText{};
    std::optional<int64_t> parsed = base::ParseInt(WithoutCommas(*found));
    if (!parsed) return FilteredText{};
    value = static_cast<double>(*parsed);
    display = fmt::format("{}", *parsed);
  } else if (filter == kTextFilterFloatOnly) {
    std::optional<std::string> found = FirstMatch(Decimal(), text);
    if (!found) return FilteredText{};
    std::optional<double> parsed = base::ParseFloat(WithoutCommas(*found));
    if (!parsed || !std::isfinite(*parsed)) return FilteredText{};
    value = *parsed;
    display = base::FormatFloatFixed(value, 6);
  } else {
    return base::Fail(base::Errorf("unsupported filter: {}", filter));
  }
  if (OutOfBounds(value, minValue, maxValue)) return FilteredText{};
  return FilteredText{base::FormatFloatFixed(value, 6), std::move(display)};
}

base::Result<FilteredText> ApplyTextFilter(std::string_view text, std::string_view filter, const std::string& pattern,
                                           double minValue, double maxValue, PatternPool& pool) {
  if (filter == kTextFilterNone) return FilteredText{std::string(text), std::string(text)};
  if (filter == kTextFilterPattern) {
    auto re = pool.Get(pattern);
    if (!re) return base::Fail(base::Error::Wrap("invalid pattern: ", re.error()));
    std::string match = FirstMatch(**re, text).value_or("");
    return FilteredText{match, match};
  }
  return applyNumericFilter(text, filter, minValue, maxValue);
}

}  // namespace atomic
