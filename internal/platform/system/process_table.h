// The process table, read from /proc: which processes run and the name of
// each one's program (the base name of its executable, as a process list
// shows it).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace platform::system {

inline constexpr char kProcRoot[] = "/proc";

// Every process id under `proc_root`, in ascending order. Fails only when
// the folder cannot be read.
base::Result<std::vector<pid_t>> ListProcessIds(const std::string& proc_root = kProcRoot);

// Why a process's name could not be read.
enum class NameFailure {
  // Its executable cannot be read: the process is gone or is a zombie, is
  // a kernel thread, or is not ours to look at.
  kNoAccess,
  // The executable reads, but names no file.
  kNoName,
};

struct ProcessNameError {
  NameFailure failure;
  base::Error error;
};

// The base name of the process's executable, " (deleted)" dropped when the
// file was replaced or removed since the start.
std::expected<std::string, ProcessNameError> ReadProcessName(pid_t pid, const std::string& proc_root = kProcRoot);

}  // namespace platform::system
