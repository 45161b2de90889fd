// What `read_text` keeps of the recognised text: all of it, the first match
// of the user's pattern, or the first number within optional bounds.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/commands/atomic/pattern_pool.h"

namespace atomic {

// The filter kinds, compared exactly.
inline constexpr std::string_view kTextFilterNone = "none";
inline constexpr std::string_view kTextFilterPattern = "pattern";
inline constexpr std::string_view kTextFilterFloatOnly = "floatOnly";
inline constexpr std::string_view kTextFilterIntegerOnly = "integerOnly";

struct FilteredText {
  // What the store keeps (`text`, `filteredText`).
  std::string Stored;
  // What the log shows.
  std::string Display;

  friend bool operator==(const FilteredText&, const FilteredText&) = default;
};

// The first number of `text` for "integerOnly" or "floatOnly", empty when
// there is none, it does not fit, or it lies outside a given bound (NaN:
// not given). Numbers are stored with six decimals ("1234.000000"); an
// integer displays in decimal, a float with six decimals. Any other filter
// fails with "unsupported filter: <filter>".
base::Result<FilteredText> applyNumericFilter(std::string_view text, std::string_view filter, double minValue,
                                              double maxValue);

// The filter applied to the whole text, line breaks included: "none" keeps
// it, "pattern" keeps the first match of `pattern` (compiled once through
// `pool`; "invalid pattern: <cause>"), the numeric ones as above.
base::Result<FilteredText> ApplyTextFilter(std::string_view text, std::string_view filter, const std::string& pattern,
                                           double minValue, double maxValue, PatternPool& pool);

}  // namespace atomic
