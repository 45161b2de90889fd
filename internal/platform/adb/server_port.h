// The ADB server's port as the adb program itself takes it from the
// environment, so that the process's ADB manager and an adb command line
// started beside it meet the same server.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/utils/logger.h"

namespace platform::adb {

inline constexpr char kServerPortVariable[] = "ANDROID_ADB_SERVER_PORT";

// The port that `value` names: decimal digits only, 1 to 65535.
std::optional<uint16_t> ParseServerPort(std::string_view value);

// ANDROID_ADB_SERVER_PORT when it names a port; 5037 when it is unset, and 5037 with
// a warning record on `logger` when it holds anything else.
uint16_t ServerPortFromEnvironment(const internal::utils::Logger& logger);

}  // namespace platform::adb
