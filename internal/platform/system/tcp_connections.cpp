#include "internal/platform/system/tcp_connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace platform::system {
namespace {

std::string_view StateName(unsigned code) {
  static constexpr std::array<std::string_view, 12> kNames = {"UNKNOWN",    "ESTABLISHED", "SYN_SENT",  "SYN_RECV",
                                                              "FIN_WAIT1",  "FIN_WAIT2",   "TIME_WAIT", "CLOSE",
                                                              "CLOSE_WAIT", "LAST_ACK",    "LISTEN",    "CLOSING"};
  return code < kNames.size() ? kNames[code] : kNames[0];
}

template <typename T>
bool ParseHex(std::string_view text, T* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90": the address as the kernel stores it (32-bit words in host
// order), then the port in hex.
bool ParseEndpoint(std::string_view text, IpFamily family, std::string* address, uint32_t* port) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view hex = text.substr(0, colon);
  const size_t words = family == IpFamily::kV4 ? 1 : 4;
  if (hex.size() != words * 8) return false;
  std::array<uint32_t, 4> raw{};
  for (size_t i = 0; i < words; ++i) {
    if (!ParseHex(hex.substr(i * 8, 8), &raw[i])) return false;
  }
  char buf[INET6_ADDRSTRLEN] = {};
  const int af = family == IpFamily::kV4 ? AF_INET : AF_INET6;
  if (inet_ntop(af, raw.data(), buf, sizeof buf) == nullptr) return false;
  *address = buf;
  uint32_t p = 0;
  if (!ParseHex(text.substr(colon + 1), &p) || p > 65535) return false;
  *port = p;
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

base::Result<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

base::Result<std::vector<TcpConnection>> ParseTcpTable(std::string_view text, IpFamily family) {
  std::vector<TcpConnection> out;
  size_t line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    auto f = Fields(line);
    if (f.empty()) continue;
    if (line_no == 1 && f[0] == "sl") continue;  // the header
    // sl local remote st tx:rx tr:when retrnsmt uid timeout inode ...
    TcpConnection c;
    unsigned state = 0;
    if (f.size() < 10 || !ParseEndpoint(f[1], family, &c.local_address, &c.local_port) ||
        !ParseEndpoint(f[2], family, &c.remote_address, &c.remote_port) || !ParseHex(f[3], &state) ||
        std::from_chars(f[9].data(), f[9].data() + f[9].size(), c.inode).ec != std::errc()) {
      return base::Fail(fmt::format("unreadable TCP table row at line {}", line_no));
    }
    c.state = std::string(StateName(state));
    out.push_back(std::move(c));
  }
  return out;
}

base::Result<std::vector<uint64_t>> ReadSocketInodes(pid_t pid, const std::string& proc_root) {
  const std::string dir = fmt::format("{}/{}/fd", proc_root, pid);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return base::Fail(fmt::format("open {}: {}", dir, std::strerror(errno)));
  std::vector<std::pair<long, uint64_t>> found;
  while (dirent* e = readdir(d)) {
    long fd = 0;
    std::string_view name = e->d_name;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    char target[128];
    const std::string link = dir + "/" + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;  // closed meanwhile
    std::string_view t(target, size_t(n));
    constexpr std::string_view kPrefix = "socket:[";
    if (!t.starts_with(kPrefix) || !t.ends_with(']')) continue;
    t = t.substr(kPrefix.size(), t.size() - kPrefix.size() - 1);
    uint64_t inode = 0;
    if (std::from_chars(t.data(), t.data() + t.size(), inode).ec != std::errc()) continue;
    found.emplace_back(fd, inode);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  std::vector<uint64_t> out;
  out.reserve(found.size());
  for (const auto& [fd, inode] : found) out.push_back(inode);
  return out;
}

base::Result<std::vector<TcpConnection>> TcpConnectionsOf(pid_t pid, const std::string& proc_root) {
  auto inodes = ReadSocketInodes(pid, proc_root);
  if (!inodes) return base::Fail(inodes.error());
  const std::unordered_set<uint64_t> mine(inodes->begin(), inodes->end());
  std::vector<TcpConnection> out;
  for (auto [file, family] : {std::pair{"tcp", IpFamily::kV4}, std::pair{"tcp6", IpFamily::kV6}}) {
    const std::string path = fmt::format("{}/{}/net/{}", proc_root, pid, file);
    auto text = ReadWholeFile(path);
    if (!text) {
      if (family == IpFamily::kV6) continue;  // a kernel without IPv6
      return base::Fail(text.error());
    }
    auto rows = ParseTcpTable(*text, family);
    if (!rows) return base::Fail(base::Error::Wrap(path + ": ", rows.error()));
    for (auto& row : *rows) {
      if (row.inode != 0 && mine.contains(row.inode)) out.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace platform::system
