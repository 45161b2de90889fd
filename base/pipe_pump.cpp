#include "base/pipe_pump.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace base {

namespace {

// Once the child is reaped, everything it wrote sits in the pipe, which holds
// at most this much (Linux's default pipe-max-size); reading on past it would
// only follow a grandchild that keeps writing.
constexpr size_t kFinalDrainLimit = 1024 * 1024;

}  // namespace

std::string ErrnoText(int err) { return std::generic_category().message(err); }

void CloseFd(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

PipePump::PipePump(int in_fd, std::string in_data, int out_fd, int err_fd)
    : in_fd_(in_fd), in_data_(std::move(in_data)), out_fd_(out_fd), err_fd_(err_fd) {
  if (in_fd_ >= 0 && in_data_.empty()) CloseFd(in_fd_);
}

PipePump::~PipePump() {
  Abandon();
  Join();
  for (int* fd : {&in_fd_, &out_fd_, &err_fd_, &wake_fd_}) CloseFd(*fd);
}

Status PipePump::Prepare() {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return Fail(Errorf("failed to create eventfd: {}", ErrnoText(errno)));
  return Ok();
}

void PipePump::Run() {
  thread_ = std::thread([this] { Loop(); });
}

void PipePump::Abandon() {
  if (abandon_.exchange(true) || wake_fd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

void PipePump::Join() {
  if (thread_.joinable()) thread_.join();
}

void PipePump::Loop() {
  // A child that stops reading its input must not end this process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  Buffer buf;
  while (!abandon_.load()) {
    std::array<pollfd, 4> fds{};
    int n = 0;
    int in_at = -1, out_at = -1, err_at = -1;
    if (in_fd_ >= 0) fds[in_at = n++] = {in_fd_, POLLOUT, 0};
    if (out_fd_ >= 0) fds[out_at = n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[err_at = n++] = {err_fd_, POLLIN, 0};
    if (n == 0) break;
    fds[n++] = {wake_fd_, POLLIN, 0};
    if (::poll(fds.data(), n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_at >= 0 && fds[in_at].revents != 0) WriteSome();
    if (out_at >= 0 && fds[out_at].revents != 0) ReadSome(out_fd_, out_, buf);
    if (err_at >= 0 && fds[err_at].revents != 0) ReadSome(err_fd_, err_, buf);
  }
  CloseFd(in_fd_);
  Drain(out_fd_, out_, buf);
  Drain(err_fd_, err_, buf);
}

void PipePump::WriteSome() {
  size_t left = in_data_.size() - in_offset_;
  ssize_t n = ::write(in_fd_, in_data_.data() + in_offset_, std::min(left, kChunk));
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    CloseFd(in_fd_);  // the child closed its input
    return;
  }
  in_offset_ += static_cast<size_t>(n);
  if (in_offset_ == in_data_.size()) CloseFd(in_fd_);
}

void PipePump::ReadSome(int& fd, std::string& sink, Buffer& buf) {
  ssize_t n = ::read(fd, buf.data(), buf.size());
  if (n > 0) {
    sink.append(buf.data(), static_cast<size_t>(n));
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  CloseFd(fd);
}

void PipePump::Drain(int& fd, std::string& sink, Buffer& buf) {
  size_t taken = 0;
  while (fd >= 0 && taken < kFinalDrainLimit) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sink.append(buf.data(), static_cast<size_t>(n));
    taken += static_cast<size_t>(n);
  }
  CloseFd(fd);
}

}  // namespace base
