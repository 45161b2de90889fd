// The processes and their TCP connections as the emulator port scans read
// them: the system's by default, a table in tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/system/tcp_connections.h"

namespace platform::system {

struct Process {
  pid_t pid = 0;
  std::string name;
};

struct ProcessSource {
  std::function<base::Result<std::vector<pid_t>>()> list;
  // The process's name as the process table gives it (its executable's base name).
  std::function<base::Result<std::string>(pid_t)> name;
  std::function<base::Result<std::vector<TcpConnection>>(pid_t)> connections;
};

// /proc.
ProcessSource SystemProcesses();

// The processes whose names hold one of `fragments`, case aside, in the
// source's order. Fails only when the list itself cannot be read (the error as
// the source gives it, for the caller to wrap); a process whose name cannot be
// read is passed over.
base::Result<std::vector<Process>> FindProcessesByName(const ProcessSource& source,
                                                       const std::vector<std::string>& fragments);

}  // namespace platform::system
