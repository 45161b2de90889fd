// The default text form ("%v") of dynamic values, used in messages, run-log
// lines and text forms. Never locale-dependent.
#pragma once

#include <string>

#include <fmt/format.h>

#include "pkg/types/value.h"

namespace types {

// Integers in decimal; floats in the shortest form that reads back exactly
// (exponent form below 1e-4 and from 1e+06 on); true/false; texts unchanged;
// absent as "<nil>"; lists as "[a b]"; maps as "map[k:v k2:v2]" in key
// order; byte strings as their decimal byte values "[104 105]"; records as
// their fields in braces: a detected object is "{{{x y} {x y}} {x y} score}".
std::string FormatValue(const Value& value);

// Appends FormatValue(value) to `out`.
void AppendValue(std::string& out, const Value& value);

}  // namespace types

// fmt::format("{}", value) prints the default form.
template <>
struct fmt::formatter<types::Value> : fmt::formatter<std::string_view> {
  auto format(const types::Value& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(types::FormatValue(v), ctx);
  }
};
