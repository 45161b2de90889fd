#include "inspector/port_scanner.h"

#include <gtest/gtest.h>

#include "internal/platform/system/testing/renamed_listener.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

using platform::system::TcpConnection;

TcpConnection Listen(std::string address, uint32_t port, std::string state = "LISTEN") {
  return TcpConnection{std::move(address), port, "0.0.0.0", 0, std::move(state), 0};
}

struct Fake {
  std::vector<std::pair<pid_t, std::string>> processes;
  std::map<pid_t, std::vector<TcpConnection>> connections;
  bool list_fails = false;

  ProcessSource Source() {
    return {
        [this]() -> base::Result<std::vector<pid_t>> {
          if (list_fails) return base::Fail("no /proc");
          std::vector<pid_t> pids;
          for (const auto& [pid, name] : processes) pids.push_back(pid);
          return pids;
        },
        [this](pid_t pid) -> base::Result<std::string> {
          for (const auto& [p, name] : processes) {
            if (p == pid) return name;
          }
          return base::Fail("gone");
        },
        [this](pid_t pid) -> base::Result<std::vector<TcpConnection>> {
          auto it = connections.find(pid);
          if (it == connections.end()) return base::Fail("no access");
          return it->second;
        },
    };
  }
};

TEST(PortScan, PortRules) {
  struct Case {
    std::string type;
    uint32_t port;
    bool fits;
  };
  for (const auto& c : std::vector<Case>{
           {kBluestacks, 5555, true},
           {kBluestacks, 8500, true},
           {kBluestacks, 5554, false},
           {kBluestacks, 8501, false},
           {kLDPlayer, 5555, true},
           {kLDPlayer, 65535, true},
           {kLDPlayer, 5554, false},
           {kNox, 62001, true},
           {kNox, 63000, true},
           {kNox, 62000, false},
           {kNox, 63001, false},
           {kMEmu, 21503, true},
           {kMEmu, 29993, true},
           {kMEmu, 21502, false},
           {kMEmu, 30003, false},
           {kMEmu, 31503, false},
           {kUnknown, 5555, false},
       }) {
    EXPECT_EQ(PortFits(c.type, c.port), c.fits) << c.type << " " << c.port;
  }
  EXPECT_EQ(detectEmulatorType("HD-Player.exe"), kBluestacks);
  EXPECT_EQ(detectEmulatorType("LdVBoxHeadless"), kLDPlayer);
  EXPECT_EQ(detectEmulatorType("NoxVMHandle.exe"), kNox);
  EXPECT_EQ(detectEmulatorType("MEmuHeadless"), kMEmu);
  EXPECT_EQ(detectEmulatorType("memuhyper"), kMEmu);
  EXPECT_EQ(detectEmulatorType("notepad"), kUnknown);
}

TEST(PortScan, FiltersAndReplaces) {
  Fake fake;
  fake.processes = {{10, "HD-Player.exe"}, {11, "bash"}, {12, "NoxVMHandle"}, {13, "memuheadless"}, {14, "hd-player"}};
  fake.connections[10] = {Listen("127.0.0.1", 5555),  Listen("127.0.0.1", 9000),
                          Listen("0.0.0.0", 5600),    Listen("::", 5601),
                          Listen("::1", 5602),        Listen("127.0.0.1", 5603, "ESTABLISHED"),
                          Listen("192.168.1.2", 5604)};
  fake.connections[12] = {Listen("127.0.0.1", 62001), Listen("127.0.0.1", 63001)};
  // 13 has no readable connections: skipped with a warning.
  fake.connections[14] = {Listen("127.0.0.1", 62001)};  // Bluestacks rule: dropped
  internal::utils::testing::RecordingWriter log;
  EmulatorPortScannerService scanner(log.Logger(), fake.Source());
  EXPECT_TRUE(scanner.GetPorts().empty());
  ASSERT_TRUE(scanner.ScanPorts());
  EXPECT_EQ(scanner.GetPorts(),
            (std::map<uint32_t, EmulatorType>{{5555, kBluestacks}, {5600, kBluestacks}, {62001, kNox}}));
  EXPECT_TRUE(log.Has("Failed to read the ports of a process"));

  // A later process with the same port wins.
  fake.processes.push_back({15, "ldvboxheadless"});
  fake.connections[15] = {Listen("0.0.0.0", 5555)};
  ASSERT_TRUE(scanner.ScanPorts());
  EXPECT_EQ(scanner.GetPorts().at(5555), kLDPlayer);

  // A failed listing keeps the findings; an empty scan clears them.
  fake.list_fails = true;
  EXPECT_FALSE(scanner.ScanPorts());
  EXPECT_EQ(scanner.GetPorts().size(), 3u);
  fake.list_fails = false;
  fake.processes.clear();
  ASSERT_TRUE(scanner.ScanPorts());
  EXPECT_TRUE(scanner.GetPorts().empty());
}

// A real process named like an emulator, listening on two ports.
TEST(PortScan, FindsARealRenamedListener) {
  auto listener = platform::system::testing::RenamedListener::Start("HD-Player", 7300, 8500);
  ASSERT_TRUE(listener);
  internal::utils::testing::RecordingWriter log;
  EmulatorPortScannerService scanner(log.Logger());
  ASSERT_TRUE(scanner.ScanPorts());
  auto ports = scanner.GetPorts();
  EXPECT_EQ(ports.count(listener->LoopbackPort()), 1u);
  EXPECT_EQ(ports.count(listener->AnyAddressPort()), 0u);
}

}  // namespace
}  // namespace inspector
