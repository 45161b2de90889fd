// A device's state as the ADB server's state query tells it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace platform::adb {

// Numbered as the "state" log field writes them.
enum class DeviceState : int64_t {
  kInvalid = 0,
  kUnauthorized = 1,
  kDisconnected = 2,
  kOffline = 3,
  kOnline = 4,
};

// "StateInvalid", "StateUnauthorized", "StateDisconnected", "StateOffline", "StateOnline".
std::string_view StateName(DeviceState state);

// The state that the server's answer names: "device" online, "offline",
// "unauthorized", an empty answer disconnected; any other answer fails.
base::Result<DeviceState> ParseState(std::string_view answer);

// The state behind a refused query, when its message tells one: the server
// refuses the query for an unauthorised device ("device unauthorized. ...")
// and for one that is offline ("device offline").
std::optional<DeviceState> StateOfRefusal(std::string_view message);

}  // namespace platform::adb
