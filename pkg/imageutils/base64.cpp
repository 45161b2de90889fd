#include "pkg/imageutils/base64.h"

#include <array>
#include <cstdint>

namespace imageutils {
namespace {

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); i++) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> kTable = MakeTable();

base::Error Illegal(size_t offset) { return base::Errorf("illegal base64 data at input byte {}", offset); }

}  // namespace

base::Result<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;  // the sextets of the current quantum
  int filled = 0;      // sextets in `group`
  int padding = 0;     // '=' seen in the current (final) quantum
  bool finished = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (finished) return base::Fail(Illegal(i));
    if (c == '=') {
      // Padding may only fill the third and fourth places of a quantum.
      if (filled + padding < 2) return base::Fail(Illegal(i));
      padding++;
      if (filled + padding == 4) finished = true;
      continue;
    }
    if (padding > 0) return base::Fail(Illegal(i));
    const int8_t v = kTable[static_cast<uint8_t>(c)];
    if (v < 0) return base::Fail(Illegal(i));
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++filled < 4) continue;
    out.push_back(static_cast<char>(group >> 16));
    out.push_back(static_cast<char>(group >> 8));
    out.push_back(static_cast<char>(group));
    group = 0;
    filled = 0;
  }
  // A final quantum cut short, with or without some of its padding.
  if (!finished && (filled != 0 || padding != 0)) return base::Fail(Illegal(text.size()));
  if (finished) {
    group <<= 6 * padding;
    out.push_back(static_cast<char>(group >> 16));
    if (filled == 3) out.push_back(static_cast<char>(group >> 8));
  }
  return out;
}

}  // namespace imageutils
