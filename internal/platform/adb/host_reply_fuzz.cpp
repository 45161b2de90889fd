// Arbitrary bytes as the ADB server's reply to each request the client
// makes (connect, disconnect, state, a device command), read by the same
// pure readers the connection uses: nothing may crash or read past the
// bytes, a refusal is never taken for success, a reply is never complete
// before its last byte, and a device command's output is every byte after
// the two "OKAY"s, unchanged.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/adb/device_state.h"
#include "internal/platform/adb/host_reply.h"

namespace {

using platform::adb::ParseStatusReply;
using platform::adb::ParseTextReply;

constexpr std::string_view kWhere = "localhost:5037";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text after a status word: a four-hex-digit length and that many bytes.
std::optional<std::string_view> LengthPrefixed(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  size_t length = 0;
  auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + 4, length, 16);
  if (ec != std::errc() || end != bytes.data() + 4 || bytes.size() - 4 < length) return std::nullopt;
  return bytes.substr(4, length);
}

bool Starts(std::string_view bytes, std::string_view word) { return bytes.substr(0, word.size()) == word; }

// A complete reply takes no more than the bytes, and none of its own
// beginnings is complete: the connection reads on until the last byte.
template <typename Parse>
void CheckFraming(Parse parse, std::string_view bytes) {
  auto parsed = parse(bytes, kWhere);
  if (!parsed || !*parsed) return;
  const size_t consumed = (*parsed)->consumed;
  Check(consumed > 0 && consumed <= bytes.size());
  auto shorter = parse(bytes.substr(0, consumed - 1), kWhere);
  Check(shorter && !*shorter);
}

// A status and, after "OKAY", a text: the reply to connect, disconnect and
// the state query. Nothing when the reply is a refusal, broken or short.
std::optional<std::string> StatusThenText(std::string_view r) {
  auto status = ParseStatusReply(r, kWhere);
  if (!status || !*status || !(*status)->okay) return std::nullopt;
  auto text = ParseTextReply(r.substr((*status)->consumed), kWhere);
  if (!text || !*text) return std::nullopt;
  return (*text)->text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const unsigned op = data[0] % 4;
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view r = reply;
  const bool okay = Starts(r, "OKAY");
  const bool known_word = okay || Starts(r, "FAIL");

  // The pure readers on the same bytes.
  if (auto state = platform::adb::ParseState(r))
    Check(r.empty() || r == "device" || r == "offline" || r == "unauthorized");
  (void)platform::adb::StateOfRefusal(r);
  CheckFraming(ParseStatusReply, r);
  CheckFraming(ParseTextReply, r);

  auto status = ParseStatusReply(r, kWhere);
  if (r.size() >= 4 && !known_word) Check(!status);
  if (status && *status) Check((*status)->okay == okay);

  switch (op) {
    case 0:
    case 1:
    case 2: {
      std::optional<std::string> text = StatusThenText(r);
      if (!okay) Check(!text);
      if (okay) {
        auto expected = LengthPrefixed(r.substr(4));
        Check(text.has_value() == expected.has_value());
        if (expected) Check(*text == *expected);
      }
      if (op == 2 && text) {
        auto state = platform::adb::ParseState(*text);
        if (state) Check(*text == "" || *text == "device" || *text == "offline" || *text == "unauthorized");
      }
      break;
    }
    case 3: {
      // host:transport's status, then the command's, then the raw stream.
      auto transport = ParseStatusReply(r, kWhere);
      if (!transport || !*transport || !(*transport)->okay) {
        Check(!Starts(r, "OKAY"));
        break;
      }
      std::string_view rest = r.substr((*transport)->consumed);
      auto command = ParseStatusReply(rest, kWhere);
      const bool runs = command && *command && (*command)->okay;
      Check(runs == Starts(r, "OKAYOKAY"));
      if (runs) Check(rest.substr((*command)->consumed) == r.substr(8));
      break;
    }
  }
  return 0;
}
