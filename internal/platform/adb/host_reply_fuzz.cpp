// Arbitrary bytes as the ADB server's reply to each request the client
// makes (connect, disconnect, state, a device command), served by a
// loopback peer that sends them and closes: nothing may crash, leak or
// hang, a refusal is never taken for success, and a device command's output
// is every byte after the two "OKAY"s, unchanged.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "internal/platform/adb/client.h"
#include "internal/platform/adb/device_state.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Answers each connection with the current reply, then drains and closes
// it, so that the client always reads the whole reply and then its end.
class ReplyPeer {
 public:
  ReplyPeer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(listen_fd_ >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    Check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    Check(::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    Check(::listen(listen_fd_, 16) == 0);
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }

  uint16_t Port() const { return port_; }

  void SetReply(std::string reply) {
    std::lock_guard lock(mu_);
    reply_ = std::move(reply);
  }

 private:
  void Serve() {
    for (;;) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string reply;
      {
        std::lock_guard lock(mu_);
        reply = reply_;
      }
      std::string_view rest = reply;
      while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      ::shutdown(fd, SHUT_WR);
      char sink[4096];
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
      ::close(fd);
    }
  }

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::mutex mu_;
  std::string reply_;
};

ReplyPeer& Peer() {
  static auto* peer = new ReplyPeer();
  return *peer;
}

const platform::adb::Client& TheClient() {
  // Any program we may run will do: the client only checks that it is one.
  static auto* client = new platform::adb::Client(*platform::adb::Client::New("/proc/self/exe", Peer().Port()));
  return *client;
}

// The text after a status word: a four-hex-digit length and that many bytes.
std::optional<std::string_view> LengthPrefixed(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  size_t length = 0;
  auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + 4, length, 16);
  if (ec != std::errc() || end != bytes.data() + 4 || bytes.size() - 4 < length) return std::nullopt;
  return bytes.substr(4, length);
}

bool Starts(std::string_view bytes, std::string_view word) { return bytes.substr(0, word.size()) == word; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const unsigned op = data[0] % 4;
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view r = reply;
  const bool okay = Starts(r, "OKAY");
  const bool known_word = okay || Starts(r, "FAIL");

  // The pure readers on the same bytes.
  if (auto state = platform::adb::ParseState(r))
    Check(r.empty() || r == "device" || r == "offline" || r == "unauthorized");
  (void)platform::adb::StateOfRefusal(r);

  Peer().SetReply(reply);
  const platform::adb::Client& client = TheClient();
  const base::Context ctx;
  switch (op) {
    case 0:
    case 1: {
      base::Status s = op == 0 ? client.Connect(ctx, "127.0.0.1", 40000) : client.Disconnect(ctx, "127.0.0.1:40000");
      if (!known_word) Check(!s);
      if (Starts(r, "FAIL")) Check(!s);
      if (okay && LengthPrefixed(r.substr(4))) Check(bool(s));
      break;
    }
    case 2: {
      base::Result<platform::adb::DeviceState> state = client.State(ctx, "127.0.0.1:40000");
      if (!known_word) Check(!state);
      if (okay) {
        auto text = LengthPrefixed(r.substr(4));
        if (text && platform::adb::ParseState(*text)) {
          Check(state && *state == *platform::adb::ParseState(*text));
        }
        if (!text) Check(!state);
      }
      break;
    }
    case 3: {
      base::Result<std::string> out = client.Run(ctx, "127.0.0.1:40000", "screencap", {"-p"});
      if (Starts(r, "OKAYOKAY")) {
        Check(out && *out == r.substr(8));
      } else {
        Check(!out);
      }
      break;
    }
  }
  return 0;
}
