#include "internal/platform/desktop/x11/keysyms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform::desktop::x11 {
namespace {

using ::testing::ElementsAre;

TEST(DecodeUtf8, ReadsEveryLengthAndReplacesMalformedBytes) {
  EXPECT_THAT(DecodeUtf8("aé€😀"), ElementsAre(0x61u, 0xE9u, 0x20ACu, 0x1F600u));
  EXPECT_THAT(DecodeUtf8("a\xC3"), ElementsAre(0x61u, 0xFFFDu));                            // cut short
  EXPECT_THAT(DecodeUtf8("\xC0\xAF"), ElementsAre(0xFFFDu, 0xFFFDu));                       // overlong
  EXPECT_THAT(DecodeUtf8("\xED\xA0\x80x"), ElementsAre(0xFFFDu, 0xFFFDu, 0xFFFDu, 0x78u));  // surrogate
  EXPECT_TRUE(DecodeUtf8("").empty());
}

TEST(KeysymForCodePoint, LatinOneIsItselfAndTheRestUnicode) {
  EXPECT_EQ(KeysymForCodePoint('A'), 0x41u);
  EXPECT_EQ(KeysymForCodePoint(0xE9), 0xE9u);
  EXPECT_EQ(KeysymForCodePoint(0x20AC), 0x10020ACu);
  EXPECT_EQ(KeysymForCodePoint(0x1F600), 0x101F600u);
  EXPECT_EQ(KeysymForCodePoint('\n'), 0xFF0Du);  // Return
  EXPECT_EQ(KeysymForCodePoint('\t'), 0xFF09u);  // Tab
}

TEST(KeyForName, NamesLettersAndDigits) {
  struct Case {
    const char* name;
    KeySymbol symbol;
    bool shift;
  };
  const Case cases[] = {
      {"enter", 0xFF0D, false},   {"esc", 0xFF1B, false}, {"pageup", 0xFF55, false}, {"pagedown", 0xFF56, false},
      {"command", 0xFFEB, false}, {"f1", 0xFFBE, false},  {"f12", 0xFFC9, false},    {"A", 'a', true},
      {"z", 'z', false},          {"0", '0', false},
  };
  for (const auto& c : cases) {
    auto key = KeyForName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->symbol, c.symbol) << c.name;
    EXPECT_EQ(key->shift, c.shift) << c.name;
  }
  EXPECT_FALSE(KeyForName("f13"));
  EXPECT_FALSE(KeyForName("Enter"));
  EXPECT_FALSE(KeyForName(""));
}

}  // namespace
}  // namespace platform::desktop::x11
