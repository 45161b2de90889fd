/*
 * Runs raw reply bytes through the two reply parsers and checks three outcomes: an error, an empty
 * optional while bytes are still missing, and a finished reply with the count of bytes it took.
 * Both tests walk a table of cases. A case with an error text ends once that text is compared, and
 * the reply's fields are read after the optional is known to be set.
 */
#include "internal/platform/adb/host_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::adb {
namespace {

constexpr char kWhere[] = "localhost:5037";

// A failure is FAIL, four hex digits of length, then the message: 000e is 14, so "device offline"
// ends at 4 + 4 + 14 = 22. Bytes after the reply stay uncounted, even a second OKAY.
TEST(HostReplyTest, StatusReplies) {
  struct Case {
    std::string bytes;
    std::optional<StatusReply> want;  // nothing: incomplete
    std::string error;                // set: the parse fails
  };
  // The last row gives its length explicitly, because a plain literal would end at the NUL and
  // pass the incomplete "OK".
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"OKA", std::nullopt, ""},
      {"OKAY", StatusReply{true, "", 4}, ""},
      {"OKAYOKAY\x89PNG", StatusReply{true, "", 4}, ""},
      {"FAIL", std::nullopt, ""},
      {"FAIL001", std::nullopt, ""},
      {"FAIL0010device offlin", std::nullopt, ""},
      {"FAIL000edevice offline", StatusReply{false, "device offline", 22}, ""},
      {"FAIL0000", StatusReply{false, "", 8}, ""},
      {"FAIL0004abcdrest", StatusReply{false, "abcd", 12}, ""},
      {"FAILzz01", std::nullopt, "invalid length from ADB server localhost:5037: \"zz01\""},
      {"FAIL+001x", std::nullopt, "invalid length from ADB server localhost:5037: \"+001\""},
      {"okay", std::nullopt, "invalid status from ADB server localhost:5037: \"okay\""},
      {std::string("OK\0Y", 4), std::nullopt, "invalid status from ADB server localhost:5037: \"OK\\x00Y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto parsed = ParseStatusReply(c.bytes, kWhere);
    if (!c.error.empty()) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().What(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().What();
    ASSERT_EQ(parsed->has_value(), c.want.has_value());
    if (!c.want) continue;
    EXPECT_EQ((*parsed)->okay, c.want->okay);
    EXPECT_EQ((*parsed)->message, c.want->message);
    EXPECT_EQ((*parsed)->consumed, c.want->consumed);
  }
}

TEST(HostReplyTest, TextReplies) {
  struct Case {
    std::string bytes;
    std::optional<TextReply> want;
    std::string error;
  };
  // Hex digits count in either case: 000A and 000a are both 10, which with the 4 length digits
  // makes 14. ffff is a valid length of 65535 whose text has not come yet, so it is incomplete,
  // whereas a sign or a blank among the digits is an error.
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"000", std::nullopt, ""},
      {"0000", TextReply{"", 4}, ""},
      {"0006device", TextReply{"device", 10}, ""},
      {"0006devicerest", TextReply{"device", 10}, ""},
      {"0006devic", std::nullopt, ""},
      {"000Aconnected!", TextReply{"connected!", 14}, ""},
      {"000aconnected!", TextReply{"connected!", 14}, ""},
      {"ffff", std::nullopt, ""},
      {"-001x", std::nullopt, "invalid length from ADB server localhost:5037: \"-001\""},
      {"00 6device", std::nullopt, "invalid length from ADB server localhost:5037: \"00 6\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto parsed = ParseTextReply(c.bytes, kWhere);
    if (!c.error.empty()) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().What(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().What();
    // An ASSERT, so that a mismatch stops the test before the lines below dereference both
    // optionals.
    ASSERT_EQ(parsed->has_value(), c.want.has_value());
    if (!c.want) continue;
    EXPECT_EQ((*parsed)->text, c.want->text);
    EXPECT_EQ((*parsed)->consumed, c.want->consumed);
  }
}

}  // namespace
}  // namespace platform::adb
