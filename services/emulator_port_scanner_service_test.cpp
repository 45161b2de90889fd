#include "services/emulator_port_scanner_service.h"

#include <gtest/gtest.h>

#include "internal/platform/system/testing/renamed_listener.h"

#include "internal/utils/testing/recording_writer.h"

namespace services {
namespace {

using platform::system::TcpConnection;

TcpConnection Conn(std::string address, uint32_t port, std::string state = "LISTEN") {
  return TcpConnection{std::move(address), port, "0.0.0.0", 0, std::move(state), 0};
}

TEST(WorkbenchPortScan, Classifier) {
  struct Case {
    std::string name;
    uint32_t port;
    std::string type;
  };
  for (const auto& c : std::vector<Case>{
           {"hd-player.exe", 5555, "Bluestacks"},
           {"hd-player.exe", 8500, "Bluestacks"},
           {"hd-player.exe", 9000, ""},
           {"ldvboxheadless", 1, "LD Player"},
           {"noxvmhandle", 62001, "NOX"},
           {"noxvmhandle", 63000, "NOX"},
           {"noxvmhandle", 62000, ""},
           {"noxvmhandle", 63001, ""},
           {"memuheadless", 21503, "MEmu"},
           {"memuhyper", 21503, "MEmu"},
           {"memuheadless", 21505, ""},
           {"memuheadless", 31503, ""},
       }) {
    EXPECT_EQ(ClassifyPort(c.name, c.port), c.type) << c.name << " " << c.port;
  }
}

TEST(WorkbenchPortScan, ScanAndKeepOnFailure) {
  bool list_fails = false;
  std::vector<std::pair<pid_t, std::string>> procs = {{1, "HD-Player.exe"}, {2, "LdVBoxHeadless"}, {3, "bash"}};
  std::map<pid_t, std::vector<TcpConnection>> conns = {
      {1, {Conn("127.0.0.1", 5555), Conn("127.0.0.1", 9000), Conn("::", 5556), Conn("::1", 5557)}},
      {2, {Conn("0.0.0.0", 5037, "ESTABLISHED")}},  // outgoing connections count too
  };
  platform::system::ProcessSource source{
      [&]() -> base::Result<std::vector<pid_t>> {
        if (list_fails) return base::Fail("no /proc");
        std::vector<pid_t> out;
        for (auto& [p, n] : procs) out.push_back(p);
        return out;
      },
      [&](pid_t pid) -> base::Result<std::string> {
        for (auto& [p, n] : procs) {
          if (p == pid) return n;
        }
        return base::Fail("gone");
      },
      [&](pid_t pid) -> base::Result<std::vector<TcpConnection>> { return conns[pid]; },
  };
  internal::utils::testing::RecordingWriter log;
  EmulatorPortScannerService scanner(log.Logger(), source);
  EXPECT_TRUE(scanner.GetPorts().empty());
  ASSERT_TRUE(scanner.ScanPorts());
  EXPECT_EQ(scanner.GetPorts(), (std::map<uint32_t, EmulatorType>{{5555, "Bluestacks"}, {5037, "LD Player"}}));
  list_fails = true;
  auto failed = scanner.ScanPorts();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "error getting processes: no /proc");
  EXPECT_EQ(scanner.GetPorts().size(), 2u);
  list_fails = false;
  procs.clear();
  ASSERT_TRUE(scanner.ScanPorts());
  EXPECT_TRUE(scanner.GetPorts().empty());
}

// A real process named like BlueStacks' player, listening on 127.0.0.1 in
// its range (clear of the ports the ADB server probes) and on 0.0.0.0 above it.
TEST(WorkbenchPortScan, FindsARealListenerByItsProgramName) {
  auto listener = platform::system::testing::RenamedListener::Start("HD-Player.exe", 7000, 8500);
  ASSERT_TRUE(listener);
  internal::utils::testing::RecordingWriter log;
  EmulatorPortScannerService scanner(log.Logger());
  ASSERT_TRUE(scanner.ScanPorts());
  const auto ports = scanner.GetPorts();
  ASSERT_EQ(ports.count(listener->LoopbackPort()), 1u);
  EXPECT_EQ(ports.at(listener->LoopbackPort()), "Bluestacks");
  EXPECT_EQ(ports.count(listener->AnyAddressPort()), 0u);
}

}  // namespace
}  // namespace services
