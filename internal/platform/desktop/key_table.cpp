#include "internal/platform/desktop/key_table.h"

#include <array>
#include <utility>

namespace platform::desktop {

const base::Error& ErrUnsupportedKeyCode() {
  static const auto* error = new base::Error("unsupported key code");
  return *error;
}

base::Result<std::string> KeyNameForCode(int64_t code) {
  static constexpr std::array<std::pair<int64_t, const char*>, 20> kNamed = {{
      {13, "enter"},    {32, "space"}, {27, "esc"},   {8, "backspace"}, {9, "tab"},
      {20, "capslock"}, {16, "shift"}, {17, "ctrl"},  {18, "alt"},      {91, "command"},
      {37, "left"},     {38, "up"},    {39, "right"}, {40, "down"},     {46, "delete"},
      {45, "insert"},   {36, "home"},  {35, "end"},   {33, "pageup"},   {34, "pagedown"},
  }};
  for (const auto& [key, name] : kNamed) {
    if (key == code) return std::string(name);
  }
  if (code >= 112 && code <= 123) return "f" + std::to_string(code - 111);
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) return std::string(1, static_cast<char>(code));
  // The fixed error leads the message and stays attached: "unsupported key code: 999".
  base::Error unsupported = base::Error::Wrap("", ErrUnsupportedKeyCode(), ": " + std::to_string(code));
  return base::Fail(base::Error::Wrap("key conversion error: ", unsupported));
}

}  // namespace platform::desktop
