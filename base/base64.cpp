/*
 * Packs bytes into four-character base64 groups and unpacks them strictly. The encoder joins three
 * bytes into a 24-bit value and cuts it into four 6-bit alphabet indexes; the URL form is that
 * same output with two characters swapped and the padding optionally dropped. The decoder reverses
 * the packing for the standard alphabet only, so text holding "-" or "_" fails.
 */
#include "base/base64.h"

#include <cstdint>

namespace base {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The uint8_t casts keep a negative char from sign-extending into the upper bits, which would
    // push v >> 18 past the alphabet. "abc" gives 0x616263, indexes 24, 22, 9 and 35, so "YWJj".
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Base64Url(std::string_view bytes, bool padding) {
  std::string out = Base64Encode(bytes);
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  if (!padding) {
    while (!out.empty() && out.back() == '=') out.pop_back();
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  // Line breaks go first, so the length check and the group positions below count data only.
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    clean += c;
  }
  const auto bad = [] { return Fail("illegal base64 data"); };
  if (clean.size() % 4 != 0) return bad();
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    // "=" counts as padding only in the last two places of the final group; elsewhere it reaches
    // Sextet, which returns -1.
    const bool last = i + 4 == clean.size();
    int s[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = clean[i + k];
      if (c == '=' && last && k >= 2) {
        s[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return bad();  // data after padding
      s[k] = Sextet(c);
      if (s[k] < 0) return bad();
    }
    if (pad == 1 && clean[i + 2] == '=') return bad();
    // Padding places hold zero bits here. "YR==" gives 0x611000, whose low 16 bits are not zero,
    // so it is refused.
    uint32_t v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
    // Bits that the padding says are absent must be zero (canonical form).
    if ((pad == 1 && (v & 0xff) != 0) || (pad == 2 && (v & 0xffff) != 0)) return bad();
    out += char(v >> 16);
    if (pad < 2) out += char((v >> 8) & 0xff);
    if (pad < 1) out += char(v & 0xff);
  }
  return out;
}

}  // namespace base
