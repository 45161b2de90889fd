// One process's TCP connections, read from /proc: the socket inodes among
// its open descriptors, matched against the kernel's connection tables
// (/proc/PID/net/tcp and tcp6, which list every socket of the process's
// network namespace). The table parser is kept apart from the file reading
// so it can be tested on literal kernel text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/platform/system/process_table.h"

namespace platform::system {

struct TcpConnection {
  // As text: "127.0.0.1", "0.0.0.0", "::1", "::". An IPv4-mapped IPv6
  // socket stays an IPv6 address ("::ffff:127.0.0.1").
  std::string local_address;
  uint32_t local_port = 0;
  std::string remote_address;
  uint32_t remote_port = 0;
  std::string state;  // "LISTEN", "ESTABLISHED", ...
  uint64_t inode = 0;
  bool operator==(const TcpConnection&) const = default;
};

enum class IpFamily { kV4, kV6 };

// Every row of one connection table (the text of /proc/net/tcp or tcp6),
// in table order. A row that does not read fails with its line number.
base::Result<std::vector<TcpConnection>> ParseTcpTable(std::string_view text, IpFamily family);

// The socket inodes among `pid`'s open descriptors, in descriptor order.
base::Result<std::vector<uint64_t>> ReadSocketInodes(pid_t pid, const std::string& proc_root = kProcRoot);

// `pid`'s TCP connections: IPv4 first, then IPv6, each in table order.
base::Result<std::vector<TcpConnection>> TcpConnectionsOf(pid_t pid, const std::string& proc_root = kProcRoot);

}  // namespace platform::system
