#include "services/emulator_port_scanner_service.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "base/testing/env.h"

#include "internal/platform/webview/testing/recording_ui.h"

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
           {"hd-player.exe", 5555, "Bluestacks"}, {"hd-player.exe", 8500, "Bluestacks"},
           {"hd-player.exe", 9000, ""},           {"ldvboxheadless", 1, "LD Player"},
           {"noxvmhandle", 62001, "NOX"},         {"noxvmhandle", 63000, "NOX"},
           {"noxvmhandle", 62000, ""},            {"noxvmhandle", 63001, ""},
           {"memuheadless", 21503, "MEmu"},       {"memuhyper", 21503, "MEmu"},
           {"memuheadless", 21505, ""},           {"memuheadless", 31503, ""},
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
  webview::testing::RecordingWriter log;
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
  base::testing::TempDir dir;
  const std::string program = dir.path() + "/HD-Player.exe";
  std::filesystem::copy_file("/usr/bin/python3", program);
  ::chmod(program.c_str(), 0755);
  const std::string ready = dir.path() + "/ready";
  const std::string script = fmt::format(R"(
import os, socket, time
a = socket.socket(); b = socket.socket()
for p in range(7000, 8500):
    try:
        a.bind(("127.0.0.1", p)); break
    except OSError: pass
a.listen(1)
b.bind(("0.0.0.0", 0)); b.listen(1)
open("{0}.tmp", "w").write("%d %d" % (a.getsockname()[1], b.getsockname()[1]))
os.rename("{0}.tmp", "{0}")
time.sleep(30)
)",
                                         ready);
  base::Command child(program, {"-c", script});
  ASSERT_TRUE(child.Start());
  for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(std::filesystem::exists(ready));
  uint32_t inside = 0, outside = 0;
  std::ifstream(ready) >> inside >> outside;
  webview::testing::RecordingWriter log;
  EmulatorPortScannerService scanner(log.Logger());
  ASSERT_TRUE(scanner.ScanPorts());
  const auto ports = scanner.GetPorts();
  ASSERT_EQ(ports.count(inside), 1u);
  EXPECT_EQ(ports.at(inside), "Bluestacks");
  EXPECT_EQ(ports.count(outside), 0u);
  (void)child.Kill();
  (void)child.Wait();
}

}  // namespace
}  // namespace services
