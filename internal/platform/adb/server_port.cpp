/*
 * Turns the environment's port setting into a usable number. The parser refuses bad text by
 * returning nothing, and the environment reader answers that with a warning and the default, so
 * its caller gets a port either way.
 */
#include "internal/platform/adb/server_port.h"

#include <charconv>
#include <cstdlib>

#include "internal/platform/adb/client.h"

namespace platform::adb {

std::optional<uint16_t> ParseServerPort(std::string_view value) {
  // Five digits hold at most 99999, so the number cannot overflow before the range check, where
  // 65536 is refused. Leading zeros pass within the five: 00080 is 80.
  if (value.empty() || value.size() > 5) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  unsigned port = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port, 10);
  if (ec != std::errc() || end != value.data() + value.size() || port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

uint16_t ServerPortFromEnvironment(const internal::utils::Logger& logger) {
  const char* value = std::getenv(kServerPortVariable);
  // Unset is the normal case and stays silent; a variable set to the empty string goes on to the
  // warning.
  if (value == nullptr) return kDefaultServerPort;
  if (auto port = ParseServerPort(value)) return *port;
  logger.Warn("Invalid ADB server port in environment, using the default",
              {{"variable", kServerPortVariable}, {"value", std::string_view(value)}, {"port", kDefaultServerPort}});
  return kDefaultServerPort;
}

}  // namespace platform::adb
