#include "internal/platform/adb/host_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "internal/platform/adb/host_reply.h"

namespace platform::adb {

namespace {

// The longest request its four-hex-digit length can announce.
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

  // Reads more of the stream into `pending`; false at its end.
  base::Result<bool> ReadMore() {
    char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(Failure(fmt::format("read from ADB server {}: {}", where, ErrnoText(errno))));
      if (n == 0) return false;
      pending.append(buf, static_cast<size_t>(n));
      return true;
    }
  }

  // The next reply that `parse` reads from the front of the stream; the
  // bytes after it stay for the next read.
  template <typename Parse>
  auto ReadReply(Parse parse) -> decltype(parse(std::string_view(), std::string_view())) {
    for (;;) {
      auto parsed = parse(pending, where);
      if (!parsed) {
        // A stream cut short by a cancellation reads as garbage.
        if (auto err = ctx.Err()) return base::Fail(*err);
        return parsed;
      }
      if (*parsed) {
        pending.erase(0, (*parsed)->consumed);
        if (auto err = ctx.Err()) return base::Fail(*err);
        return parsed;
      }
      auto more = ReadMore();
      if (!more) return base::Fail(std::move(more.error()));
      if (!*more) return base::Fail(Failure(fmt::format("read from ADB server {}: connection closed", where)));
    }
  }

  base::Context ctx;
  std::string where;  // "localhost:5037", for messages
  int fd = -1;
  std::string pending;  // read from the stream, not yet taken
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
  auto status = impl_->ReadReply(ParseStatusReply);
  if (!status) return base::Fail(std::move(status.error()));
  if ((*status)->okay) return base::Ok();
  return base::Fail(std::move((*status)->message));
}

base::Result<std::string> HostConnection::ReadText() {
  auto text = impl_->ReadReply(ParseTextReply);
  if (!text) return base::Fail(std::move(text.error()));
  return std::move((*text)->text);
}

base::Result<std::string> HostConnection::ReadAll() {
  // What came with the last reply is the stream's beginning.
  std::string out = std::move(impl_->pending);
  impl_->pending.clear();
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
