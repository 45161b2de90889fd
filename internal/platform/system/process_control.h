// Control of other processes: termination through a process descriptor
// (pidfd), so a recycled process id never hits another program, and the
// start of a program that lives on its own.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/error.h"

namespace platform::system {

// A descriptor of one running process.
class ProcessHandle {
 public:
  // Fails when the process does not exist (any more).
  static base::Result<ProcessHandle> Open(pid_t pid);

  ProcessHandle(ProcessHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  // Ends the process at once (SIGKILL); does not wait for it to end.
  base::Status Kill();
  // Releases the descriptor; a second close does nothing.
  base::Status Close();

 private:
  explicit ProcessHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Starts `path` with no arguments, the inherited environment and current
// folder, its standard streams on the null device, in a new session of its
// own: no context, terminal or process group of ours ends it, nothing waits
// for it, and it is reaped in the background when it ends, so a program
// that has finished never lingers in the process table. Returns its id.
base::Result<pid_t> StartProgramDetached(const std::string& path);

}  // namespace platform::system
