#include "services/blocks/key_codes.h"

#include <set>

#include <gtest/gtest.h>

namespace blocks {
namespace {

TEST(KeyCodesTest, AndroidTableInOrder) {
  std::set<std::string_view> names;
  for (size_t i = 0; i < kKeyCodes.size(); ++i) {
    EXPECT_EQ(kKeyCodes[i].Code, static_cast<int64_t>(i)) << kKeyCodes[i].Name;
    names.insert(kKeyCodes[i].Name);
  }
  EXPECT_EQ(names.size(), 96u);
  EXPECT_EQ(kKeyCodes.front().Name, "KEYCODE_UNKNOWN");
  EXPECT_EQ(kKeyCodes.back().Name, "KEYCODE_SWITCH_CHARSET");
  EXPECT_EQ(LookupKeyCode("KEYCODE_0"), 7);
  EXPECT_EQ(LookupKeyCode("KEYCODE_A"), 29);
  EXPECT_EQ(LookupKeyCode("KEYCODE_ENTER"), 66);
  EXPECT_EQ(LookupKeyCode("KEYCODE_DEL"), 67);
  EXPECT_EQ(LookupKeyCode("KEYCODE_PAGE_DOWN"), 93);
  EXPECT_EQ(LookupKeyCode("KEYCODE_ESCAPE"), std::nullopt);  // 111: beyond the table
  EXPECT_EQ(LookupKeyCode("keycode_a"), std::nullopt);
}

}  // namespace
}  // namespace blocks
