/*
 * Reads replies from the front of a buffer without keeping any state, so a caller can retry with
 * more bytes after an empty result. ParseStatusReply hands the part after "FAIL" to ParseTextReply
 * and passes on its error or its wait for more.
 */
#include "internal/platform/adb/host_reply.h"

#include <charconv>

#include <fmt/format.h>

namespace platform::adb {

namespace {

constexpr size_t kLengthDigits = 4;
constexpr size_t kStatusSize = 4;

}  // namespace

base::Result<std::optional<TextReply>> ParseTextReply(std::string_view bytes, std::string_view where) {
  if (bytes.size() < kLengthDigits) return std::optional<TextReply>();
  const std::string_view hex = bytes.substr(0, kLengthDigits);
  size_t length = 0;
  auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), length, 16);
  // Parsing stops at the first character that isn't a hex digit, so "00g1" gives no error code;
  // only the end pointer reveals it.
  if (ec != std::errc() || end != hex.data() + hex.size()) {
    return base::Fail(base::Errorf("invalid length from ADB server {}: {:?}", where, hex));
  }
  if (bytes.size() - kLengthDigits < length) return std::optional<TextReply>();
  return std::optional<TextReply>(TextReply{std::string(bytes.substr(kLengthDigits, length)), kLengthDigits + length});
}

base::Result<std::optional<StatusReply>> ParseStatusReply(std::string_view bytes, std::string_view where) {
  if (bytes.size() < kStatusSize) return std::optional<StatusReply>();
  const std::string_view word = bytes.substr(0, kStatusSize);
  if (word == "OKAY") return std::optional<StatusReply>(StatusReply{true, "", kStatusSize});
  if (word != "FAIL") return base::Fail(base::Errorf("invalid status from ADB server {}: {:?}", where, word));
  auto message = ParseTextReply(bytes.substr(kStatusSize), where);
  if (!message) return base::Fail(std::move(message.error()));
  if (!*message) return std::optional<StatusReply>();
  // The count covers both parts: "FAIL0004oops" takes 4 + 8 = 12 bytes.
  return std::optional<StatusReply>(
      StatusReply{false, std::move((*message)->text), kStatusSize + (*message)->consumed});
}

}  // namespace platform::adb
