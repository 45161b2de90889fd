// Request identifiers: 20 characters of 0-9 and a-v that sort by creation
// time. Twelve bytes (seconds since 1970, a machine tag, the process id and
// a counter that starts at random) written in lower-case base32hex, so the
// text order is the byte order and so the time order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace sdk {

class RequestIdSource {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `clock` defaults to the system clock.
  explicit RequestIdSource(Clock clock = {});

  // A fresh identifier; safe from any thread.
  std::string Next();

 private:
  Clock clock_;
  uint8_t machine_[3] = {};
  uint16_t pid_ = 0;
  std::atomic<uint32_t> counter_;
};

// A fresh identifier from the process's one source.
std::string NewRequestId();

}  // namespace sdk
