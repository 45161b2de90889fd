// Android key names and their key codes, as the key-press block offers them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace blocks {

struct KeyCode {
  std::string_view Name;
  int64_t Code;
};

// Android's KeyEvent codes from KEYCODE_UNKNOWN (0) to KEYCODE_SWITCH_CHARSET
// (95), in that standard's order.
extern const std::array<KeyCode, 96> kKeyCodes;

// The code of a key name of the table; nothing for any other text.
std::optional<int64_t> LookupKeyCode(std::string_view name);

}  // namespace blocks
