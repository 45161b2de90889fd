// Our ADB client: it speaks the ADB host protocol to the ADB server over
// TCP and starts that server from the carried ADB program. Every request
// opens its own connection; device commands go through
// "host:transport:<serial>" and then "exec:<line>", raw and binary-clean.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/adb/device_state.h"

namespace platform::adb {

inline constexpr uint16_t kDefaultServerPort = 5037;
// The server listens on the IPv4 loopback address only; each address of
// the name is tried.
inline constexpr char kServerHost[] = "localhost";

class Client {
 public:
  // A client for the ADB program at `adb_path` and the server on
  // `server_port`. Refuses a path that is not an existing regular file we
  // may execute ("invalid adb executable: <path>").
  static base::Result<Client> New(std::string adb_path, uint16_t server_port = kDefaultServerPort);

  const std::string& AdbPath() const { return adb_path_; }
  uint16_t ServerPort() const { return server_port_; }

  // Runs the ADB program with "-L", "tcp:localhost:<port>", "start-server"
  // and waits for it; fails with "error starting server: <cause>\noutput:\n<output>".
  base::Status StartServer(const base::Context& ctx) const;

  // "host:connect:<host>:<port>": any answer of the server counts as
  // success, since it reports an unreachable device as a text.
  base::Status Connect(const base::Context& ctx, std::string_view host, uint16_t port) const;
  // "host:disconnect:<address>".
  base::Status Disconnect(const base::Context& ctx, std::string_view address) const;
  // "host-serial:<serial>:get-state". A refusal that tells the device is
  // unauthorised or offline is that state; any other refusal fails with
  // the server's message.
  base::Result<DeviceState> State(const base::Context& ctx, std::string_view serial) const;
  // Runs `command` with `args` on the device and returns its whole output.
  // The command's exit status is not available.
  base::Result<std::string> Run(const base::Context& ctx, std::string_view serial, std::string_view command,
                                const std::vector<std::string>& args) const;

 private:
  Client(std::string adb_path, uint16_t server_port) : adb_path_(std::move(adb_path)), server_port_(server_port) {}
  // A host request answered with a text.
  base::Result<std::string> Query(const base::Context& ctx, std::string_view request) const;

  std::string adb_path_;
  uint16_t server_port_;
};

// One device of a client, by its serial.
class DeviceHandle {
 public:
  DeviceHandle(Client client, std::string serial) : client_(std::move(client)), serial_(std::move(serial)) {}

  const Client& client() const { return client_; }
  const std::string& Serial() const { return serial_; }

  base::Result<DeviceState> State(const base::Context& ctx) const { return client_.State(ctx, serial_); }
  base::Result<std::string> Run(const base::Context& ctx, std::string_view command,
                                const std::vector<std::string>& args = {}) const {
    return client_.Run(ctx, serial_, command, args);
  }

 private:
  Client client_;
  std::string serial_;
};

}  // namespace platform::adb
