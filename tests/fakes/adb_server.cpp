/*
 * Speaks the ADB server's host protocol over loopback and keeps a private server for a test. Every
 * request goes out on a connection of its own: Send dials, writes the framed request and checks
 * the status; KillAdbServer then waits on that socket for the server to go, while AdbHostQuery
 * reads the text answer from it. AdbServer ties this to a drawn port and a temporary HOME. HOME
 * belongs to the whole process, so the destructor puts the old value back.
 */
#include "tests/fakes/adb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "base/process.h"

namespace fakes {

namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

  // TCP may deliver fewer bytes than asked for, hence the loop. An interrupted call is retried; an
  // error or an early close by the peer gives false, and `out` may then be partly filled.
  bool ReadFull(char* out, size_t size) {
    while (size > 0) {
      ssize_t n = ::recv(fd_, out, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

base::Result<std::unique_ptr<Socket>> DialLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(base::Errorf("socket: {}", std::strerror(errno)));
  auto sock = std::make_unique<Socket>(fd);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return base::Fail(base::Errorf("connect 127.0.0.1:{}: {}", port, std::strerror(errno)));
  }
  return sock;
}

// A text is four hex digits of length and then that many bytes: "000c" announces 12. The check of
// `end` refuses digits that stop early, such as "00g1".
base::Result<std::string> ReadText(Socket& sock) {
  char hex[4];
  if (!sock.ReadFull(hex, 4)) return base::Fail("adb server: short read");
  size_t length = 0;
  auto [end, ec] = std::from_chars(hex, hex + 4, length, 16);
  if (ec != std::errc() || end != hex + 4) return base::Fail("adb server: bad length");
  std::string text(length, '\0');
  if (!sock.ReadFull(text.data(), length)) return base::Fail("adb server: short read");
  return text;
}

// Sends `request`; returns the socket after "OKAY".
base::Result<std::unique_ptr<Socket>> Send(int port, const std::string& request) {
  auto sock = DialLoopback(port);
  if (!sock) return base::Fail(sock.error());
  // "host:kill" has 9 characters, so it goes out as "0009host:kill".
  std::string wire = fmt::format("{:04x}{}", request.size(), request);
  if (::send((*sock)->fd(), wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) {
    return base::Fail("adb server: short write");
  }
  char status[4];
  if (!(*sock)->ReadFull(status, 4)) return base::Fail("adb server: no status");
  // Any other status counts as a failure, and its message follows in the length-prefixed form that
  // ReadText takes.
  if (std::string_view(status, 4) == "OKAY") return std::move(*sock);
  auto message = ReadText(**sock);
  if (!message) return base::Fail(message.error());
  return base::Fail(*message);
}

bool IsReserved(int port) { return port == 5037 || (port >= 5555 && port <= 5585); }

// The lowest port the kernel hands out for bind(0) and outgoing
// connections; 32768 when the setting cannot be read.
int EphemeralLow() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  int high = 0;
  if (in >> low >> high && low > 2048) return low;
  return 32768;
}

}  // namespace

// A port the kernel handed out can be handed out again to any other socket
// of the machine between our check and the server's own bind (tests run in
// parallel, each with servers on free ports): the server's port is drawn
// below the kernel's range instead, where only another draw can meet it.
base::Result<int> FreeAdbServerPort() {
  const int high = EphemeralLow() - 1;
  // With 32768 as the kernel's lowest port, the draw runs from 20767 to 32767. The floor of 1024
  // keeps it above the privileged ports when the kernel's range starts low.
  const int low = std::max(1024, high - 12000);
  // Mixing in the process id helps test processes that run side by side to draw different ports.
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pick(low, high);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int port = pick(random);
    if (IsReserved(port)) continue;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::Fail(base::Errorf("socket: {}", std::strerror(errno)));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A trial only: bind fails while another socket holds the port, and the probe is closed at
    // once so that the server can bind the port itself.
    const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    if (rc == 0) return port;
  }
  return base::Fail("no free port");
}

base::Status KillAdbServer(int port) {
  auto sock = Send(port, "host:kill");
  if (!sock) return base::Fail(sock.error());
  // The server closes the link as it exits.
  char byte;
  while ((*sock)->ReadFull(&byte, 1)) {
  }
  return base::Ok();
}

base::Result<std::string> AdbHostQuery(int port, const std::string& request) {
  auto sock = Send(port, request);
  if (!sock) return base::Fail(sock.error());
  return ReadText(**sock);
}

base::Result<std::unique_ptr<AdbServer>> AdbServer::Create(bool start) {
  std::unique_ptr<AdbServer> server(new AdbServer());
  auto port = FreeAdbServerPort();
  if (!port) return base::Fail(port.error());
  server->port_ = *port;
  std::string pattern = (std::filesystem::temp_directory_path() / "adb_home_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return base::Fail(base::Errorf("mkdtemp: {}", std::strerror(errno)));
  server->home_ = pattern;
  // An unset HOME leaves the optional empty, so the destructor can tell it from an empty value and
  // unset it again.
  if (const char* home = std::getenv("HOME")) server->old_home_ = home;
  ::setenv("HOME", server->home_.c_str(), 1);
  if (start) {
    // If this fails, the destructor of `server` runs on return, restoring HOME and removing the
    // folder.
    auto out = server->Adb({"start-server"});
    if (!out) return base::Fail(base::Wrapf(out.error(), "adb start-server: "));
  }
  return server;
}

// The server is told to stop before its folder is removed. The result is ignored because, with
// `start` false, there may be no server to answer.
AdbServer::~AdbServer() {
  (void)KillAdbServer(port_);
  if (old_home_) {
    ::setenv("HOME", old_home_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

base::Result<std::string> AdbServer::Adb(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"-P", fmt::format("{}", port_)};
  all.insert(all.end(), args.begin(), args.end());
  base::Command command(kAdbProgram, all);
  command.SetEnv("HOME", home_);
  return command.CombinedOutput();
}

}  // namespace fakes
