// The device link against a stand-in ADB program: a script that records
// every invocation and answers from files the test writes.
#include "inspector/device_link.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

using base::testing::WriteFile;

using base::testing::ReadFile;

using base::testing::TempDir;

struct FakeAdb : ::testing::Test {
  TempDir dir;
  std::string adb = dir.path() + "/adb";
  internal::utils::testing::RecordingWriter log;
  std::unique_ptr<EmulatorDeviceService> link;

  // For a command "A B C" the script prints the file "out.A_B_C" if present
  // (and "err.A_B_C" on standard error), sleeps "sleep.A_B_C" seconds, and
  // exits with "code.A_B_C" (0 by default). The first word decides for
  // commands on a serial ("-s SERIAL exec-out ..." → "exec-out").
  void SetUp() override {
    WriteFile(adb, fmt::format(R"(#!/bin/bash
d={0}
echo "$*" >> $d/calls
if [ "$1" = "-s" ]; then key=$3; else key=$1; fi
echo $$ > $d/pid.$key
[ -f $d/sleep.$key ] && sleep $(cat $d/sleep.$key)
[ -f $d/out.$key ] && cat $d/out.$key
[ -f $d/err.$key ] && cat $d/err.$key >&2
[ -f $d/code.$key ] && exit $(cat $d/code.$key)
exit 0
)",
                               dir.path()));
    ::chmod(adb.c_str(), 0755);
    DeviceLinkTimings t;
    t.pause = std::chrono::milliseconds(1);
    t.short_limit = std::chrono::milliseconds(3000);
    t.connect_limit = std::chrono::milliseconds(3000);
    t.capture_limit = std::chrono::milliseconds(3000);
    auto made = EmulatorDeviceService::New(adb, log.Logger(), t);
    ASSERT_TRUE(made) << made.error().What();
    link = std::move(*made);
  }

  void Answer(const std::string& key, const std::string& out, int code = 0) {
    WriteFile(dir.path() + "/out." + key, out);
    WriteFile(dir.path() + "/code." + key, std::to_string(code));
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(dir.path() + "/calls"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void ClearCalls() { std::filesystem::remove(dir.path() + "/calls"); }
};

TEST_F(FakeAdb, ConnectSequence) {
  EXPECT_FALSE(link->Connect(0));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(log.Lines().empty());

  Answer("devices", "List of devices attached\n");
  Answer("connect", "Connected To 127.0.0.1:5555\n");
  ASSERT_TRUE(link->Connect(5555));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"version", "start-server", "devices", "connect 127.0.0.1:5555"}));
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(link->GetConnectedPort(), 5555);

  // A listed serial gets one more (harmless) command first.
  ClearCalls();
  Answer("devices", "List of devices attached\n127.0.0.1:5556\tdevice\n");
  Answer("connect", "already connected to 127.0.0.1:5556");
  ASSERT_TRUE(link->Connect(5556));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"version", "start-server", "devices", "-s 127.0.0.1:5556 get-state",
                                               "connect 127.0.0.1:5556"}));

  // A failed connect keeps the earlier connection.
  Answer("connect", "Failed To Connect to 127.0.0.1:5557: Connection refused");
  auto failed = link->Connect(5557);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(),
            "failed to connect to emulator: Failed To Connect to 127.0.0.1:5557: Connection refused");
  EXPECT_EQ(link->GetConnectedPort(), 5556);

  // A server that will not start fails the connect.
  Answer("start-server", "", 1);
  WriteFile(dir.path() + "/err.start-server", "cannot bind");
  auto refused = link->Connect(5558);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().What(), "failed to start the ADB server: exit status 1");
}

TEST_F(FakeAdb, DisconnectAlwaysClearsTheState) {
  EXPECT_TRUE(link->Disconnect());
  EXPECT_TRUE(Calls().empty());
  Answer("connect", "connected to 127.0.0.1:5555");
  ASSERT_TRUE(link->Connect(5555));
  std::filesystem::remove(adb);  // the disconnect command cannot run
  EXPECT_TRUE(link->Disconnect());
  EXPECT_FALSE(link->IsConnected());
  EXPECT_EQ(link->GetConnectedPort(), 0);
}

TEST_F(FakeAdb, CaptureImage) {
  EXPECT_FALSE(link->CaptureImage());  // not connected: nothing runs
  EXPECT_TRUE(Calls().empty());
  Answer("connect", "connected to 127.0.0.1:5555");
  ASSERT_TRUE(link->Connect(5555));
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\r\nbody\r\n\x00\xff", 10);
  Answer("exec-out", png);
  auto shot = link->CaptureImage();
  ASSERT_TRUE(shot) << shot.error().What();
  EXPECT_EQ(*shot, png);  // a clean PNG is never "repaired"
  EXPECT_EQ(Calls().back(), "-s 127.0.0.1:5555 exec-out screencap -p");
  Answer("exec-out", "x", 1);
  EXPECT_FALSE(link->CaptureImage());
}

TEST(LineEndings, Repair) {
  const std::pair<std::string, std::string> cases[] = {
      {"\r\n\r\n", "\n\n"},
      {"\r\r\n", "\r\n"},
      {"\n", "\n"},
      {"a\rb", "a\rb"},
      {std::string("\x89PNG\r\r\n\x1a\r\n", 10), std::string("\x89PNG\r\n\x1a\n", 8)},  // a mangled PNG is mended
      {std::string("\x89PNG\r\n\x1a\n\r\n", 10), std::string("\x89PNG\r\n\x1a\n\r\n", 10)},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(RepairLineEndings(in), want);
}

TEST_F(FakeAdb, Runner) {
  auto blank = link->runAdbCommand("   ", std::chrono::seconds(1), false);
  EXPECT_EQ(blank.exit_code, -1);
  EXPECT_TRUE(blank.error);
  EXPECT_TRUE(Calls().empty());

  Answer("devices", "  list  \n");
  auto run = link->runAdbCommand("devices", std::chrono::seconds(3), false);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "list");

  // The time limit kills the child; that reads as a non-zero exit, not an error.
  WriteFile(dir.path() + "/sleep.wait", "30");
  auto slow = link->runAdbCommand("wait", std::chrono::milliseconds(200), false);
  EXPECT_FALSE(slow.error);
  EXPECT_NE(slow.exit_code, 0);
}

TEST_F(FakeAdb, CloseEndsAConnectInProgressAndRunsTheLastCommand) {
  // A connect whose own limit is far off: only Close can end it.
  DeviceLinkTimings t;
  t.pause = std::chrono::milliseconds(1);
  t.connect_limit = std::chrono::minutes(5);
  link = std::move(*EmulatorDeviceService::New(adb, log.Logger(), t));
  WriteFile(dir.path() + "/sleep.connect", "300");
  std::future<base::Status> connecting = std::async(std::launch::async, [&] { return link->Connect(5555); });
  // Wait until the connect command runs (the guard only keeps a broken
  // build from hanging).
  const std::string pid_file = dir.path() + "/pid.connect";
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ReadFile(pid_file).ends_with('\n') && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ReadFile(pid_file).ends_with('\n'));
  const pid_t connect_pid = std::stoi(ReadFile(pid_file));

  // Close kills the child before it waits for the connect's lock, so the
  // connect has failed and its child is gone once Close returns.
  EXPECT_TRUE(link->Close());
  ASSERT_EQ(connecting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(connecting.get());
  EXPECT_EQ(::kill(connect_pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(Calls().back(), "devices");  // the final command
  EXPECT_FALSE(link->IsConnected());

  // After Close nothing runs until a new context arrives.
  std::filesystem::remove(dir.path() + "/sleep.connect");
  Answer("connect", "connected to 127.0.0.1:5555");
  EXPECT_FALSE(link->Connect(5555));
  EXPECT_TRUE(link->Close());  // twice is fine
  link->SetContext(base::Context::Background());
  EXPECT_TRUE(link->Connect(5555));
  EXPECT_TRUE(link->Close());
  EXPECT_FALSE(link->IsConnected());
}

TEST(DeviceLink, RefusesAMissingProgramOrAFolder) {
  TempDir dir;
  internal::utils::testing::RecordingWriter log;
  EXPECT_FALSE(EmulatorDeviceService::New(dir.path() + "/none", log.Logger()));
  EXPECT_FALSE(EmulatorDeviceService::New(dir.path(), log.Logger()));
}

}  // namespace
}  // namespace inspector
