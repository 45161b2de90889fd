// Small text helpers for reading the OCR program's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace imageutils::tesseract {

// ASCII white space: blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsSpace(char c);

// `text` without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

// The fields of `text` between runs of white space.
std::vector<std::string_view> SplitFields(std::string_view text);

// `text` cut at every `sep`; an empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view text, char sep);

// The first code point of UTF-8 `text`; U+FFFD for a malformed sequence, 0
// for an empty text.
char32_t FirstCodePoint(std::string_view text);

}  // namespace imageutils::tesseract
