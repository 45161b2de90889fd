/*
 * Checks the encoder and decoder against each other and against fixed texts, including malformed
 * input.
 */
#include "base/base64.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Base64Test, RoundTripsAndRules) {
  // Lengths 0 to 4 reach each remainder case; the last string is built with a size because it
  // starts with a NUL.
  for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
    auto back = Base64Decode(Base64Encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode(std::string(3, '\xfb')), "+/v7");
  EXPECT_EQ(Base64Url(std::string(3, '\xfb'), false), "-_v7");
  EXPECT_EQ(Base64Url("a", true), "YQ==");
  EXPECT_EQ(Base64Url("a", false), "YQ");
  EXPECT_EQ(*Base64Decode("YW\r\nJj"), "abc");  // line breaks skipped
  EXPECT_EQ(*Base64Decode("YQ=="), "a");
  // The first two and "YWJj!" fail on length, the others inside a group.
  for (std::string_view bad : {"YQ", "YQ=", "Y===", "YWJj!", "YQ==YQ==", "YR=="}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;  // missing padding, bad characters, data after padding, non-canonical
  }
}

}  // namespace
}  // namespace base
