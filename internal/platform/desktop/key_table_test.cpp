#include "internal/platform/desktop/key_table.h"

#include <gtest/gtest.h>

namespace platform::desktop {
namespace {

TEST(KeyNameForCode, MapsTheTable) {
  struct Case {
    int64_t code;
    const char* name;
  };
  const Case cases[] = {
      {13, "enter"},  {32, "space"},    {27, "esc"},    {8, "backspace"}, {9, "tab"},   {20, "capslock"},
      {16, "shift"},  {17, "ctrl"},     {18, "alt"},    {91, "command"},  {37, "left"}, {38, "up"},
      {39, "right"},  {40, "down"},     {46, "delete"}, {45, "insert"},   {36, "home"}, {35, "end"},
      {33, "pageup"}, {34, "pagedown"}, {112, "f1"},    {123, "f12"},     {48, "0"},    {57, "9"},
      {65, "A"},      {90, "Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyNameForCode(c.code).value_or("?"), c.name) << c.code;
}

TEST(KeyNameForCode, RejectsEveryOtherCodeNamingIt) {
  for (int64_t code : {0, 47, 58, 64, 91 + 1, 97, 111, 124, 999, -1}) {
    auto name = KeyNameForCode(code);
    ASSERT_FALSE(name) << code;
    EXPECT_EQ(name.error().What(), "key conversion error: unsupported key code: " + std::to_string(code));
    ASSERT_NE(name.error().Cause(), nullptr);
    EXPECT_EQ(name.error().Cause()->What(), "unsupported key code: " + std::to_string(code));
    ASSERT_NE(name.error().Cause()->Cause(), nullptr);
    EXPECT_EQ(*name.error().Cause()->Cause(), ErrUnsupportedKeyCode());
  }
  EXPECT_EQ(ErrUnsupportedKeyCode().What(), "unsupported key code");
}

}  // namespace
}  // namespace platform::desktop
