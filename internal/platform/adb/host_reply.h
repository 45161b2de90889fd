// The ADB server's replies to host requests, read from bytes: a status word
// ("OKAY", or "FAIL" and the server's message) and texts with their length
// in four hex digits in front. Pure functions over what has arrived so far:
// the connection feeds them its buffer and reads more while they need it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::adb {

// One piece read from the front of a buffer, and how many bytes it took.
struct TextReply {
  std::string text;
  size_t consumed = 0;
};

struct StatusReply {
  bool okay = false;
  std::string message;  // the server's message after "FAIL"
  size_t consumed = 0;
};

// A length-prefixed text at the front of `bytes`; nothing while it is
// incomplete. A length that is not four hex digits fails with "invalid
// length from ADB server <where>: <the four bytes, quoted>".
base::Result<std::optional<TextReply>> ParseTextReply(std::string_view bytes, std::string_view where);

// The status at the front of `bytes` ("OKAY", or "FAIL" and its text);
// nothing while it is incomplete. Any other word fails with "invalid status
// from ADB server <where>: <the word, quoted>".
base::Result<std::optional<StatusReply>> ParseStatusReply(std::string_view bytes, std::string_view where);

}  // namespace platform::adb
