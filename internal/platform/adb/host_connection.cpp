#include "internal/platform/adb/host_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace platform::adb {

namespace {

// Longer answers than this are not host-protocol texts but a broken stream.
constexpr size_t kMaxText = 0xffff;

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

struct HostConnection::Impl {
  Impl(base::Context ctx_in, std::string where_in) : ctx(std::move(ctx_in)), where(std::move(where_in)) {}
  ~Impl() {
    // Stopped first: the callback may be shutting this descriptor down.
    on_cancel.Stop();
    if (fd >= 0) ::close(fd);
  }

  // The context's error once it has ended, else an error built from `text`.
  base::Error Failure(std::string text) const {
    if (auto err = ctx.Err()) return *err;
    return base::Error(std::move(text));
  }

  base::Status WriteAll(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(Failure(fmt::format("write to ADB server {}: {}", where, ErrnoText(errno))));
      data.remove_prefix(static_cast<size_t>(n));
    }
    if (auto err = ctx.Err()) return base::Fail(*err);
    return base::Ok();
  }

  // Reads exactly `size` bytes into `out`.
  base::Status ReadFull(char* out, size_t size) {
    while (size > 0) {
      ssize_t n = ::recv(fd, out, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(Failure(fmt::format("read from ADB server {}: {}", where, ErrnoText(errno))));
      if (n == 0) return base::Fail(Failure(fmt::format("read from ADB server {}: connection closed", where)));
      out += n;
      size -= static_cast<size_t>(n);
    }
    if (auto err = ctx.Err()) return base::Fail(*err);
    return base::Ok();
  }

  base::Result<size_t> ReadLength() {
    std::array<char, 4> hex{};
    if (auto s = ReadFull(hex.data(), hex.size()); !s) return base::Fail(s.error());
    size_t length = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), length, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) {
      return base::Fail(base::Errorf("invalid length from ADB server {}: {:?}", where,
                                     std::string_view(hex.data(), hex.size())));
    }
    return length;
  }

  base::Context ctx;
  std::string where;  // "localhost:5037", for messages
  int fd = -1;
  base::CancelRegistration on_cancel;
};

base::Result<HostConnection> HostConnection::Dial(const base::Context& ctx, const std::string& host, uint16_t port,
                                                  bool* refused) {
  if (refused != nullptr) *refused = false;
  if (auto err = ctx.Err()) return base::Fail(*err);
  std::string where = fmt::format("{}:{}", host, port);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addrs = nullptr;
  std::string service = fmt::format("{}", port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addrs); rc != 0) {
    return base::Fail(base::Errorf("cannot resolve ADB server {}: {}", where, ::gai_strerror(rc)));
  }

  std::string last_error = "no address";
  bool all_refused = addrs != nullptr;
  HostConnection conn(nullptr);
  // The server may listen on one address family only (IPv4 loopback for
  // "localhost"), so each address is tried in turn.
  for (addrinfo* a = addrs; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = ErrnoText(errno);
      all_refused = false;
      continue;
    }
    // Without it every request stalls on delayed acknowledgements.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto* impl = new Impl(ctx, where);
    impl->fd = fd;
    conn = HostConnection(impl);
    impl->on_cancel = ctx.OnCancel([impl] { ::shutdown(impl->fd, SHUT_RDWR); });
    int rc;
    do {
      rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) break;
    if (errno != ECONNREFUSED) all_refused = false;
    last_error = ErrnoText(errno);
    conn = HostConnection(nullptr);
  }
  ::freeaddrinfo(addrs);
  if (auto err = ctx.Err()) return base::Fail(*err);
  if (conn.impl_ == nullptr) {
    if (refused != nullptr) *refused = all_refused;
    return base::Fail(base::Errorf("cannot connect to ADB server {}: {}", where, last_error));
  }
  return conn;
}

HostConnection::HostConnection(HostConnection&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

HostConnection& HostConnection::operator=(HostConnection&& other) noexcept {
  if (this != &other) {
    delete impl_;
    impl_ = other.impl_;
    other.impl_ = nullptr;
  }
  return *this;
}

HostConnection::~HostConnection() { delete impl_; }

base::Status HostConnection::Request(std::string_view request) {
  if (request.size() > kMaxText) return base::Fail(base::Errorf("ADB request too long: {} bytes", request.size()));
  if (auto s = impl_->WriteAll(fmt::format("{:04x}{}", request.size(), request)); !s) return s;
  std::array<char, 4> status{};
  if (auto s = impl_->ReadFull(status.data(), status.size()); !s) return s;
  std::string_view word(status.data(), status.size());
  if (word == "OKAY") return base::Ok();
  if (word != "FAIL") return base::Fail(base::Errorf("invalid status from ADB server {}: {:?}", impl_->where, word));
  auto message = ReadText();
  if (!message) return base::Fail(message.error());
  return base::Fail(std::move(*message));
}

base::Result<std::string> HostConnection::ReadText() {
  auto length = impl_->ReadLength();
  if (!length) return base::Fail(length.error());
  std::string text(*length, '\0');
  if (auto s = impl_->ReadFull(text.data(), text.size()); !s) return base::Fail(s.error());
  return text;
}

base::Result<std::string> HostConnection::ReadAll() {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::recv(impl_->fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return base::Fail(impl_->Failure(fmt::format("read from ADB server {}: {}", impl_->where, ErrnoText(errno))));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  // A cancellation ends the stream early by shutting it down.
  if (auto err = impl_->ctx.Err()) return base::Fail(*err);
  return out;
}

}  // namespace platform::adb
