#include "internal/platform/system/process_control.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/process.h"

namespace platform::system {
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Called through syscall(2): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
int PidfdSendSignal(int fd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u));
}

}  // namespace

base::Result<ProcessHandle> ProcessHandle::Open(pid_t pid) {
  if (pid <= 0) return base::Fail(ErrnoText(ESRCH));
  int fd = PidfdOpen(pid);
  if (fd < 0) return base::Fail(ErrnoText(errno));
  return ProcessHandle(fd);
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ProcessHandle::~ProcessHandle() { (void)Close(); }

base::Status ProcessHandle::Kill() {
  if (fd_ < 0) return base::Fail(ErrnoText(EBADF));
  if (PidfdSendSignal(fd_, SIGKILL) != 0) return base::Fail(ErrnoText(errno));
  return base::Ok();
}

base::Status ProcessHandle::Close() {
  if (fd_ < 0) return base::Ok();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return base::Fail(ErrnoText(errno));
  return base::Ok();
}

base::Result<pid_t> StartProgramDetached(const std::string& path) {
  base::Command command(path, {});
  command.SetNewSession(true);
  auto started = command.StartDetached();
  if (!started) return base::Fail(started.error());
  return command.Pid();
}

}  // namespace platform::system
