#include "internal/platform/system/tcp_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace platform::system {
namespace {

constexpr std::string_view kTcp4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:15B3 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 0 0 10 0\n"
    "   1: 00000000:2328 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4243 1 0 100 0 0 10 0\n"
    "   2: 0100007F:D431 0100007F:15B3 01 00000000:00000000 00:00000000 00000000  1000        0 4244 1 0 20 4 30 10 -1\n";

constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:15B3 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1000        0 5001 1 0 100 0 0 10 0\n"
    "   1: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1000        0 5002 1 0 100 0 0 10 0\n"
    "   2: 0000000000000000FFFF00000100007F:15B4 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1000        0 5003 1 0 100 0 0 10 0\n";

TEST(TcpTable, ReadsIpv4Rows) {
  auto rows = ParseTcpTable(kTcp4, IpFamily::kV4);
  ASSERT_TRUE(rows) << rows.error().What();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (TcpConnection{"127.0.0.1", 5555, "0.0.0.0", 0, "LISTEN", 4242}));
  EXPECT_EQ((*rows)[1], (TcpConnection{"0.0.0.0", 9000, "0.0.0.0", 0, "LISTEN", 4243}));
  EXPECT_EQ((*rows)[2], (TcpConnection{"127.0.0.1", 54321, "127.0.0.1", 5555, "ESTABLISHED", 4244}));
}

TEST(TcpTable, ReadsIpv6RowsAndKeepsMappedAddressesIpv6) {
  auto rows = ParseTcpTable(kTcp6, IpFamily::kV6);
  ASSERT_TRUE(rows) << rows.error().What();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].local_address, "::1");
  EXPECT_EQ((*rows)[0].local_port, 5555u);
  EXPECT_EQ((*rows)[1].local_address, "::");
  EXPECT_EQ((*rows)[2].local_address, "::ffff:127.0.0.1");
  EXPECT_EQ((*rows)[2].inode, 5003u);
}

TEST(TcpTable, RefusesUnreadableRows) {
  for (std::string_view bad : {
           "   0: 0100007F 00000000:0000 0A 0:0 0:0 0 0 0 1\n",               // no port
           "   0: 0100007G:15B3 00000000:0000 0A 0:0 0:0 0 0 0 1\n",          // not hex
           "   0: 0100007F:15B3 00000000:0000 0A\n",                          // cut short
           "   0: 0100007F:FFFFF 00000000:0000 0A 0:0 0:0 0 0 0 1\n",         // port out of range
       }) {
    auto rows = ParseTcpTable(bad, IpFamily::kV4);
    ASSERT_FALSE(rows) << bad;
    EXPECT_EQ(rows.error().What(), "unreadable TCP table row at line 1");
  }
  auto empty = ParseTcpTable("", IpFamily::kV4);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

int Listen(int family, const char* address) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, address, &a->sin_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &a->sin6_addr);
    len = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint32_t PortOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

TEST(TcpConnections, FindsThisProcesssOwnListeners) {
  int v4 = Listen(AF_INET, "127.0.0.1");
  ASSERT_GE(v4, 0);
  int v6 = Listen(AF_INET6, "::1");  // may be missing where IPv6 is off
  auto conns = TcpConnectionsOf(getpid());
  ASSERT_TRUE(conns) << conns.error().What();
  bool found4 = false, found6 = false;
  for (const auto& c : *conns) {
    if (c.local_address == "127.0.0.1" && c.local_port == PortOf(v4) && c.state == "LISTEN") found4 = true;
    if (v6 >= 0 && c.local_address == "::1" && c.local_port == PortOf(v6)) found6 = true;
  }
  EXPECT_TRUE(found4);
  if (v6 >= 0) {
    EXPECT_TRUE(found6);
  }
  close(v4);
  if (v6 >= 0) close(v6);
}

TEST(TcpConnections, AMissingProcessFails) { EXPECT_FALSE(TcpConnectionsOf(1 << 30)); }

}  // namespace
}  // namespace platform::system
