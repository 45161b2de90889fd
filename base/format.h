// Numbers and time spans as text, never locale-dependent (GTK sets the
// process locale; printf("%f") and strtod would follow it).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The default value form ("%v") of a float: the shortest digits that read
// back exactly, in exponent form when the decimal exponent is below -4 or at
// least 6: 1e+06, 1.234567e+06, 123456, 0.0001, 1e-05, -0, NaN, +Inf, -Inf.
std::string FormatFloat(double value);

// Plain decimal notation without exponent, shortest digits: 2, 0.000001,
// 1000000000000000000000. NaN and infinities as in FormatFloat.
std::string FormatFloatPlain(double value);

// Fixed number of decimals ("%f" is 6, "%.1f" is 1, "%.2f" is 2).
std::string FormatFloatFixed(double value, int decimals);

// A time span with unit letters: 0s, 100ns, 1.5µs, 250ms, 1.5s, 1m30s, 1h0m0s.
std::string FormatDuration(std::chrono::nanoseconds span);

// Locale-independent parsing of a whole text (no surrounding blanks).
// A leading "+" is accepted; "0x" prefixes, blanks and trailing text are not.
std::optional<int64_t> ParseInt(std::string_view text);
// Accepts what FormatFloat writes plus plain decimals and exponents; a
// leading "+" is accepted; "inf", "infinity" and "nan" in any letter case too.
std::optional<double> ParseFloat(std::string_view text);

}  // namespace base
