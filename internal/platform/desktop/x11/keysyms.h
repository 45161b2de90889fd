// Characters and key names as X key symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::desktop::x11 {

using KeySymbol = unsigned long;

// The code points of UTF-8 text; each byte of a malformed sequence reads as
// U+FFFD, the replacement character.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

// The key symbol that types `code_point`: Latin-1 characters are their own
// symbols, line ends and tabs the Return and Tab keys, every other character
// its Unicode symbol (0x1000000 + code point).
KeySymbol KeysymForCodePoint(uint32_t code_point);

struct NamedKey {
  KeySymbol symbol;
  bool shift;  // tapped with Shift held: the name is an upper-case letter
};

// The key of a named-key tap: "enter", "space", "esc", "backspace", "tab",
// "capslock", "shift", "ctrl", "alt", "command", the arrows "left", "up",
// "right", "down", "delete", "insert", "home", "end", "pageup", "pagedown",
// "f1" to "f12", and single letters and digits.
std::optional<NamedKey> KeyForName(std::string_view name);

}  // namespace platform::desktop::x11
