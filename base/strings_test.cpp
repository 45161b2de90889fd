#include "base/strings.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Strings, TrimAndLower) {
  EXPECT_EQ(TrimSpace("  v1.2.3 \r\n"), "v1.2.3");
  EXPECT_EQ(TrimSpace(" \t\n"), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace("a b"), "a b");
  EXPECT_EQ(LowerAscii("HD-Player.EXE"), "hd-player.exe");
  EXPECT_EQ(LowerAscii("\xc3\x84"), "\xc3\x84");  // non-ASCII bytes unchanged
}

}  // namespace
}  // namespace base
