// A private ADB server for tests: the real Debian "adb" on a free port of
// its own, never the machine's default 5037, with HOME pointed at a
// temporary folder (the server writes "~/.android/adbkey" there). HOME
// stays pointed there for this process while the server lives, so a
// server that code under test starts on the same port writes there too.
// The destructor stops the server with "host:kill".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace fakes {

inline constexpr char kAdbProgram[] = "/usr/bin/adb";

// A free TCP port on 127.0.0.1 for an ADB server: not 5037 and outside the
// emulator ports 5555-5585.
base::Result<int> FreeAdbServerPort();

// Sends "host:kill" to the server on `port`; fails when none answers.
base::Status KillAdbServer(int port);

// Sends one host request and returns the server's text answer (or its
// "FAIL" message as the error).
base::Result<std::string> AdbHostQuery(int port, const std::string& request);

class AdbServer {
 public:
  // Picks a port and a temporary HOME. With `start`, runs "adb -P PORT
  // start-server"; without it the test's own code starts the server.
  static base::Result<std::unique_ptr<AdbServer>> Create(bool start = true);
  ~AdbServer();
  AdbServer(const AdbServer&) = delete;
  AdbServer& operator=(const AdbServer&) = delete;

  int Port() const { return port_; }
  const std::string& Home() const { return home_; }

  // Runs the adb program against this server ("-P", PORT, then `args`),
  // returning its output and error output together; fails on a non-zero exit.
  base::Result<std::string> Adb(const std::vector<std::string>& args) const;

 private:
  AdbServer() = default;
  int port_ = 0;
  std::string home_;
  std::optional<std::string> old_home_;
};

}  // namespace fakes
