/*
 * Translates between the server's wording and DeviceState: ParseState reads a successful answer,
 * StateOfRefusal reads the message of a refused query, and StateName gives the fixed name.
 */
#include "internal/platform/adb/device_state.h"

namespace platform::adb {

std::string_view StateName(DeviceState state) {
  switch (state) {
    case DeviceState::kInvalid:
      return "StateInvalid";
    case DeviceState::kUnauthorized:
      return "StateUnauthorized";
    case DeviceState::kDisconnected:
      return "StateDisconnected";
    case DeviceState::kOffline:
      return "StateOffline";
    case DeviceState::kOnline:
      return "StateOnline";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "StateInvalid";
}

base::Result<DeviceState> ParseState(std::string_view answer) {
  if (answer == "device") return DeviceState::kOnline;
  if (answer == "offline") return DeviceState::kOffline;
  if (answer == "unauthorized") return DeviceState::kUnauthorized;
  if (answer.empty()) return DeviceState::kDisconnected;
  return base::Fail(base::Errorf("unknown device state: {:?}", answer));
}

std::optional<DeviceState> StateOfRefusal(std::string_view message) {
  // Matched anywhere because more text follows the word; the offline message must match exactly.
  if (message.find("unauthorized") != std::string_view::npos) return DeviceState::kUnauthorized;
  if (message == "device offline") return DeviceState::kOffline;
  return std::nullopt;
}

}  // namespace platform::adb
