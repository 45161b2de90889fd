// Field values as text, shared by the console and JSON writers.
#pragma once

#include <string>
#include <string_view>

#include "internal/utils/logger.h"

namespace internal::utils {

// `text` as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// The value as JSON: texts and errors as strings, numbers as numbers
// (integral floats without a fraction; NaN and infinities, which JSON
// lacks, as the strings "NaN", "+Inf", "-Inf"), bools as true/false.
void AppendJsonValue(std::string& out, const FieldValue& value);

// The value for a console line: texts and errors as they are unless they
// hold blanks, quotes, backslashes or control characters, then quoted;
// everything else as in JSON.
void AppendConsoleValue(std::string& out, const FieldValue& value);

}  // namespace internal::utils
