// Our ADB client: it speaks the ADB host protocol to the ADB server over
// TCP and starts that server from the carried ADB program. Every request
// opens its own connection; device commands go through
// "host:transport:<serial>" and then "exec:<line>", raw and binary-clean.
//
// The server can die (Debian's adb 29 has been seen to crash when a
// transport is torn down while others connect). Like the adb program, a
// request that finds nothing listening on the server's port starts the
// server again through the client's program, once, and retries once. The
// process's "host:connect:" and "host:disconnect:" requests go one at a
// time, which keeps them from arriving in the burst that trips the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/adb/device_state.h"
#include "internal/platform/adb/host_connection.h"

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
  // success, since it reports an unreachable device as a text. Waits for
  // the process's other connects and disconnects, unless `ctx` ends first.
  base::Status Connect(const base::Context& ctx, std::string_view host, uint16_t port) const;
  // "host:disconnect:<address>", one at a time like Connect. `request_limit`,
  // when given, bounds the request once its turn has come; `ctx` bounds
  // the whole.
  base::Status Disconnect(const base::Context& ctx, std::string_view address,
                          std::optional<base::Clock::duration> request_limit = std::nullopt) const;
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
  // A connection to the server; a server found not running is started
  // again once and the connection tried once more.
  base::Result<HostConnection> Dial(const base::Context& ctx) const;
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
