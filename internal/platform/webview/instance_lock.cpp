#include "internal/platform/webview/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/json.h"
#include "internal/platform/webview/ui_context.h"

namespace webview::internal {

namespace {

constexpr size_t kMaxMessage = 1 << 20;
// A first instance may hold the lock a moment before it listens.
constexpr int kConnectAttempts = 250;
constexpr auto kConnectPause = std::chrono::milliseconds(20);
// A peer that sends nothing does not hold the listener up for long.
constexpr int kReadTimeoutMs = 5000;

base::Error Sys(std::string_view what) { return base::Errorf("{}: {}", what, strerror(errno)); }

// A folder only this user can enter.
base::Status CheckPrivateFolder(const std::string& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return base::Fail(Sys(fmt::format("single-instance folder '{}'", dir)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return base::Fail(base::Errorf("single-instance folder '{}' is not a private folder of this user", dir));
  }
  return base::Ok();
}

bool ValidId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return id.front() != '.';
}

base::Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return base::Fail(Sys("send"));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Ok();
}

base::Result<std::string> ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, kReadTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return base::Fail("timed out reading a second launch");
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(Sys("recv"));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxMessage) return base::Fail("a second launch sent too much");
  }
}

base::Result<SecondInstance> DecodeLaunch(std::string_view text) {
  auto node = base::json::Parse(text);
  if (!node) return base::Fail(node.error());
  SecondInstance launch;
  base::json::RecordReader r("launch");
  r.Text("working_directory", &launch.working_directory).Custom("args", [&](const base::json::Node& list) {
    return base::json::ReadList(list, "launch.args", &launch.args, [](const base::json::Node& item, std::string* s) {
      if (item.kind != base::json::Node::Kind::kString) {
        return base::Status(base::Fail(base::json::MismatchError(item, "launch.args", "string")));
      }
      *s = item.text;
      return base::Ok();
    });
  });
  auto st = r.Read(*node);
  if (!st) return base::Fail(st.error());
  return launch;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

base::Status HandOver(const std::string& socket_path, const SecondInstance& self) {
  Json message = {{"args", self.args}, {"working_directory", self.working_directory}};
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  sockaddr_un addr = Address(socket_path);
  base::Error last("no attempt");
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::Fail(Sys("socket"));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      last = Sys(fmt::format("connect to '{}'", socket_path));
      ::close(fd);
      std::this_thread::sleep_for(kConnectPause);
      continue;
    }
    auto st = WriteAll(fd, text);
    if (st) ::shutdown(fd, SHUT_WR);
    // The running instance confirms once it has read the whole launch.
    auto ack = st ? ReadAll(fd) : base::Result<std::string>(base::Fail(st.error()));
    ::close(fd);
    if (!ack) return base::Fail(base::Wrapf(ack.error(), "failed to hand over to the running instance: "));
    if (*ack != "ok") return base::Fail("the running instance did not take the launch");
    return base::Ok();
  }
  return base::Fail(base::Wrapf(last, "failed to reach the running instance: "));
}

}  // namespace

base::Result<std::string> InstanceLock::RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/' && CheckPrivateFolder(xdg)) return std::string(xdg);
  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / ("brindle-" + std::to_string(::getuid()))).string();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::Fail(Sys(fmt::format("mkdir '{}'", dir)));
  auto st = CheckPrivateFolder(dir);
  if (!st) return base::Fail(st.error());
  return dir;
}

std::vector<std::string> InstanceLock::OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

base::Result<std::unique_ptr<InstanceLock>> InstanceLock::Acquire(const std::string& id, const SecondInstance& self,
                                                                  Handler on_second_instance) {
  if (!ValidId(id)) return base::Fail(base::Errorf("invalid single-instance id '{}'", id));
  auto dir = RuntimeFolder();
  if (!dir) return base::Fail(dir.error());
  std::string lock_path = *dir + "/" + id + ".lock";
  std::string socket_path = *dir + "/" + id + ".sock";
  if (socket_path.size() >= sizeof(sockaddr_un::sun_path)) {
    return base::Fail(base::Errorf("single-instance socket path too long: '{}'", socket_path));
  }

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return base::Fail(Sys(fmt::format("open '{}'", lock_path)));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) {
      errno = err;
      return base::Fail(Sys(fmt::format("flock '{}'", lock_path)));
    }
    auto st = HandOver(socket_path, self);
    if (!st) return base::Fail(st.error());
    return std::unique_ptr<InstanceLock>();
  }

  std::unique_ptr<InstanceLock> lock(new InstanceLock());
  lock->lock_fd_ = lock_fd;
  lock->handler_ = std::move(on_second_instance);
  // A socket left by an instance that died; the lock says none runs now.
  ::unlink(socket_path.c_str());
  lock->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (lock->listen_fd_ < 0) return base::Fail(Sys("socket"));
  sockaddr_un addr = Address(socket_path);
  if (::bind(lock->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return base::Fail(Sys(fmt::format("bind '{}'", socket_path)));
  }
  lock->socket_path_ = socket_path;
  if (::chmod(socket_path.c_str(), 0600) != 0) return base::Fail(Sys(fmt::format("chmod '{}'", socket_path)));
  if (::listen(lock->listen_fd_, 8) != 0) return base::Fail(Sys("listen"));
  lock->wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (lock->wake_fd_ < 0) return base::Fail(Sys("eventfd"));
  InstanceLock* raw = lock.get();
  lock->thread_ = std::thread([raw] { raw->Serve(); });
  return lock;
}

void InstanceLock::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only this user's own launches are taken.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    auto text = ReadAll(fd);
    auto launch = text ? DecodeLaunch(*text) : base::Result<SecondInstance>(base::Fail(text.error()));
    if (launch) (void)WriteAll(fd, "ok");
    ::close(fd);
    if (!launch || !handler_) continue;
    try {
      handler_(*launch);
    } catch (...) {
      // A handler's fault must not end the listener.
    }
  }
}

InstanceLock::~InstanceLock() {
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace webview::internal
