// One TCP connection to the ADB server, speaking its host protocol: a
// request is its length in four hex digits and its text; the server answers
// "OKAY" or "FAIL" and, for some requests, a text with the same length
// prefix; a device stream then carries raw bytes to its end.
//
// A connection follows a cancellation context: once the context ends, every
// call fails with the context's error, and a call blocked meanwhile is
// woken by closing the connection, so a frozen emulator never holds a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace platform::adb {

class HostConnection {
 public:
  // Connects to `host` (each of its addresses in turn) on `port`. With an
  // ended context, fails at once with the context's error. `refused`, when
  // given, tells whether every address refused the connection: nothing
  // listens there, so the server is not running.
  static base::Result<HostConnection> Dial(const base::Context& ctx, const std::string& host, uint16_t port,
                                           bool* refused = nullptr);

  HostConnection(HostConnection&& other) noexcept;
  HostConnection& operator=(HostConnection&& other) noexcept;
  HostConnection(const HostConnection&) = delete;
  HostConnection& operator=(const HostConnection&) = delete;
  ~HostConnection();

  // Sends `request` and reads the server's status: fails with the server's
  // own message after "FAIL".
  base::Status Request(std::string_view request);
  // A text with a four-hex-digit length in front.
  base::Result<std::string> ReadText();
  // Everything up to the end of the stream.
  base::Result<std::string> ReadAll();

 private:
  struct Impl;
  explicit HostConnection(Impl* impl) : impl_(impl) {}
  Impl* impl_;
};

}  // namespace platform::adb
