#include "internal/platform/desktop/x11/keysyms.h"

#include <array>
#include <utility>

#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr KeySymbol kUnicodeKeysymBase = 0x01000000;

// The length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    int len = SequenceLength(lead);
    if (len == 0 || i + len > text.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    bool valid = true;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (!valid || overlong || surrogate) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

KeySymbol KeysymForCodePoint(uint32_t cp) {
  if (cp == '\n' || cp == '\r') return XK_Return;
  if (cp == '\t') return XK_Tab;
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  return kUnicodeKeysymBase + cp;
}

std::optional<NamedKey> KeyForName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, KeySymbol>, 32> kNames = {{
      {"enter", XK_Return},  {"space", XK_space},
      {"esc", XK_Escape},    {"backspace", XK_BackSpace},
      {"tab", XK_Tab},       {"capslock", XK_Caps_Lock},
      {"shift", XK_Shift_L}, {"ctrl", XK_Control_L},
      {"alt", XK_Alt_L},     {"command", XK_Super_L},
      {"left", XK_Left},     {"up", XK_Up},
      {"right", XK_Right},   {"down", XK_Down},
      {"delete", XK_Delete}, {"insert", XK_Insert},
      {"home", XK_Home},     {"end", XK_End},
      {"pageup", XK_Prior},  {"pagedown", XK_Next},
      {"f1", XK_F1},         {"f2", XK_F2},
      {"f3", XK_F3},         {"f4", XK_F4},
      {"f5", XK_F5},         {"f6", XK_F6},
      {"f7", XK_F7},         {"f8", XK_F8},
      {"f9", XK_F9},         {"f10", XK_F10},
      {"f11", XK_F11},       {"f12", XK_F12},
  }};
  for (const auto& [key, symbol] : kNames) {
    if (key == name) return NamedKey{symbol, false};
  }
  if (name.size() != 1) return std::nullopt;
  char c = name[0];
  if (c >= 'a' && c <= 'z') return NamedKey{static_cast<KeySymbol>(c), false};
  if (c >= 'A' && c <= 'Z') return NamedKey{static_cast<KeySymbol>(c - 'A' + 'a'), true};
  if (c >= '0' && c <= '9') return NamedKey{static_cast<KeySymbol>(c), false};
  return std::nullopt;
}

}  // namespace platform::desktop::x11
