/*
 * Appends field values to a log line, as strict JSON or in the lighter console form.
 * AppendJsonString does all the quoting and escaping for both forms; the console form falls back
 * to it when bare text would be ambiguous. Nothing is cleared: each function adds to the end of
 * `out`.
 */
#include "internal/utils/log_encode.h"

#include <cmath>

#include <fmt/format.h>

#include "base/format.h"

namespace internal::utils {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
size_t Utf8SequenceLength(std::string_view s) {
  // `s` must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len = 0;
  uint32_t cp = 0;
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; i++) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are invalid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

// Bytes from 0x80 up do not call for quotes, so accented text stays bare.
bool NeedsQuote(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == '"' || c == '\\' || c == 0x7F) return true;
  }
  return false;
}

// Gives an empty text for numbers and bools too, so callers ask IsText first.
std::string_view TextOf(const FieldValue& value) {
  if (const auto* s = std::get_if<std::string>(&value.Get())) return *s;
  if (const auto* e = std::get_if<base::Error>(&value.Get())) return e->What();
  return {};
}

bool IsText(const FieldValue& value) {
  return std::holds_alternative<std::string>(value.Get()) || std::holds_alternative<base::Error>(value.Get());
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const size_t len = Utf8SequenceLength(text);
    if (len == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (len > 1) {
      out.append(text.substr(0, len));
      text.remove_prefix(len);
      continue;
    }
    text.remove_prefix(1);
    // `continue` inside the switch goes on with the while loop; only characters without a short
    // escape reach the code below it.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
}

void AppendJsonValue(std::string& out, const FieldValue& value) {
  if (IsText(value)) return AppendJsonString(out, TextOf(value));
  const auto& v = value.Get();
  if (const auto* i = std::get_if<int64_t>(&v)) {
    out += fmt::format("{}", *i);
    return;
  }
  if (const auto* u = std::get_if<uint64_t>(&v)) {
    out += fmt::format("{}", *u);
    return;
  }
  if (const auto* b = std::get_if<bool>(&v)) {
    out += *b ? "true" : "false";
    return;
  }
  // double is the last type left at this point. A type added to FieldValue::Storage needs its own
  // branch above, or std::get throws.
  const double d = std::get<double>(v);
  if (!std::isfinite(d)) return AppendJsonString(out, base::FormatFloat(d));
  out += base::FormatFloatPlain(d);
}

void AppendConsoleValue(std::string& out, const FieldValue& value) {
  if (!IsText(value)) return AppendJsonValue(out, value);
  const std::string_view text = TextOf(value);
  if (NeedsQuote(text)) return AppendJsonString(out, text);
  out.append(text);
}

}  // namespace internal::utils
