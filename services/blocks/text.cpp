#include "services/blocks/text.h"

#include <cstdint>

namespace blocks {

namespace {

// One decoded character and its length in bytes; invalid bytes decode as
// U+FFFD of length 1.
struct Decoded {
  char32_t code;
  size_t size;
};

Decoded DecodeAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  size_t size = 0;
  char32_t code = 0;
  char32_t min = 0;
  if ((b0 & 0xe0) == 0xc0) {
    size = 2, code = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    size = 3, code = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    size = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {0xfffd, 1};
  }
  if (at + size > text.size()) return {0xfffd, 1};
  for (size_t i = 1; i < size; ++i) {
    uint8_t b = byte(at + i);
    if ((b & 0xc0) != 0x80) return {0xfffd, 1};
    code = code << 6 | (b & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {0xfffd, 1};
  return {code, size};
}

bool IsSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

}  // namespace

std::string TrimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = DecodeAt(text, begin);
    if (!IsSpace(d.code)) break;
    begin += d.size;
  }
  // The end of the last non-space character, found walking forwards since
  // UTF-8 cannot be decoded backwards reliably when it is invalid.
  size_t end = begin;
  for (size_t at = begin; at < text.size();) {
    Decoded d = DecodeAt(text, at);
    at += d.size;
    if (!IsSpace(d.code)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) at += DecodeAt(text, at).size;
  return count;
}

}  // namespace blocks
