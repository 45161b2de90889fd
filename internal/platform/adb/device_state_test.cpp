/*
 * Pins the texts that map to each device state, and the names and numbers of the states, which
 * must stay stable because the log field uses them. The serial format of a local emulator is
 * checked here too.
 */
#include "internal/platform/adb/device_state.h"

#include <gtest/gtest.h>

#include "internal/platform/adb/adb_device.h"

namespace platform::adb {
namespace {

TEST(DeviceStateTest, AnswersOfTheStateQuery) {
  EXPECT_EQ(ParseState("device").value(), DeviceState::kOnline);
  EXPECT_EQ(ParseState("offline").value(), DeviceState::kOffline);
  EXPECT_EQ(ParseState("unauthorized").value(), DeviceState::kUnauthorized);
  EXPECT_EQ(ParseState("").value(), DeviceState::kDisconnected);
  // A word the parser doesn't know becomes an error that quotes it, not kInvalid.
  auto other = ParseState("bootloader");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().What(), "unknown device state: \"bootloader\"");
}

TEST(DeviceStateTest, RefusalsThatTellAState) {
  EXPECT_EQ(StateOfRefusal("device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set"),
            DeviceState::kUnauthorized);
  EXPECT_EQ(StateOfRefusal("device offline"), DeviceState::kOffline);
  // A refusal for another reason gives no state, leaving the caller with the error itself.
  EXPECT_EQ(StateOfRefusal("device '127.0.0.1:1' not found"), std::nullopt);
}

TEST(DeviceStateTest, NamesAndNumbers) {
  const std::pair<DeviceState, std::string_view> cases[] = {
      {DeviceState::kInvalid, "StateInvalid"},
      {DeviceState::kUnauthorized, "StateUnauthorized"},
      {DeviceState::kDisconnected, "StateDisconnected"},
      {DeviceState::kOffline, "StateOffline"},
      {DeviceState::kOnline, "StateOnline"},
  };
  // The index doubles as the expected number, so the table must list the states in numeric order
  // without gaps.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(StateName(cases[i].first), cases[i].second);
    EXPECT_EQ(static_cast<int64_t>(cases[i].first), static_cast<int64_t>(i));
  }
}

TEST(EmulatorSerialTest, LoopbackAndPort) { EXPECT_EQ(EmulatorSerial(5555), "127.0.0.1:5555"); }

}  // namespace
}  // namespace platform::adb
