// Application control under openbox on the two-monitor Xvfb, with copies
// of the test program under names of this test process's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/process.h"
#include "internal/platform/desktop/desktop_device.h"
#include "internal/platform/desktop/desktop_test_util.h"
#include "internal/platform/desktop/linux_platform.h"
#include "internal/platform/system/process_control.h"
#include "internal/platform/system/process_table.h"
#include "tests/x11/xserver.h"

namespace platform::desktop {
namespace {

using ::testing::HasSubstr;

const auto* const kXServer = x11test::RegisterXServer();

// The processes whose program is `name`.
std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> out;
  for (pid_t pid : system::ListProcessIds().value_or(std::vector<pid_t>{})) {
    auto program = system::ReadProcessName(pid);
    if (program && *program == name) out.push_back(pid);
  }
  return out;
}

class LinuxPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = x11test::Probe::Open();
    ASSERT_TRUE(probe_);
  }

  void TearDown() override {
    for (const auto& name : names_) {
      for (pid_t pid : ProcessesNamed(name)) {
        if (auto handle = system::ProcessHandle::Open(pid)) (void)handle->Kill();
      }
    }
    probe_->SetXftDpi(std::nullopt);
  }

  // A copy of the test program named for this test; returns its path.
  std::string Program(const std::string& stem) {
    names_.push_back(testing::UniqueName(stem));
    return x11test::TestWindowCopy(names_.back());
  }

  // Starts the program ourselves, as the user would have.
  std::unique_ptr<base::Command> Launch(const std::string& path, std::vector<std::string> args = {}) {
    auto command = std::make_unique<base::Command>(path, std::move(args));
    EXPECT_TRUE(command->Start());
    return command;
  }

  // The client window titled `name`, once it exists.
  unsigned long WindowOf(const std::string& name) {
    unsigned long window = 0;
    x11test::WaitUntil([&] {
      auto found = probe_->WindowsTitled(name);
      if (!found.empty()) window = found.front();
      return window != 0;
    });
    return window;
  }

  bool WaitForBox(unsigned long window, x11test::Box box) {
    return x11test::WaitUntil([&] { return probe_->OuterBox(window) == box; });
  }

  std::string Describe(unsigned long window) {
    auto b = probe_->OuterBox(window);
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
  }

  LinuxPlatform platform_{testing::QuickTimings()};
  std::unique_ptr<x11test::Probe> probe_;
  std::vector<std::string> names_;
  base::Context ctx_;
};

TEST_F(LinuxPlatformTest, StartAppPlacesTheNewWindowOnTheDisplayAtTheDefaultSizeScaledForDpi) {
  std::string path = Program("placed");
  const std::string& name = names_.back();
  ASSERT_TRUE(platform_.StartApp(ctx_, path, 1));
  EXPECT_EQ(ProcessesNamed(name).size(), 1u);
  unsigned long window = WindowOf(name);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitForBox(window, {1280, 0, 800, 600})) << Describe(window);
  EXPECT_EQ(platform_.GetAppState(ctx_, path).value_or("?"), "normal");

  // Already running: the same process, moved, at 144 DPI one and a half times the size.
  probe_->SetXftDpi(144);
  ASSERT_TRUE(platform_.StartApp(ctx_, path, 0));
  EXPECT_TRUE(WaitForBox(window, {0, 0, 1200, 900})) << Describe(window);
  EXPECT_EQ(ProcessesNamed(name).size(), 1u);
}

TEST_F(LinuxPlatformTest, StartAppKeepsAMaximizedWindowMaximizedOnTheTargetDisplay) {
  std::string path = Program("maximized");
  const std::string& name = names_.back();
  auto program = Launch(path, {"--maximized"});
  unsigned long window = WindowOf(name);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(x11test::WaitUntil([&] { return platform_.GetAppState(ctx_, path).value_or("") == "maximized"; }));

  ASSERT_TRUE(platform_.StartApp(ctx_, path, 1));
  EXPECT_TRUE(WaitForBox(window, {1280, 0, 1280, 1024})) << Describe(window);
  EXPECT_TRUE(x11test::WaitUntil([&] {
    return probe_->HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           probe_->HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
  }));
  EXPECT_EQ(platform_.GetAppState(ctx_, path).value_or("?"), "maximized");
  EXPECT_EQ(ProcessesNamed(name).size(), 1u);
}

TEST_F(LinuxPlatformTest, StartAppWithoutADisplayStartsTheProgramAndFailsToMoveIt) {
  std::string path = Program("nodisplay");
  const std::string& name = names_.back();
  auto started = platform_.StartApp(ctx_, path, -1);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().What(), "failed to move " + name + " to monitor -1");
  EXPECT_EQ(ProcessesNamed(name).size(), 1u);  // it keeps running
  EXPECT_NE(WindowOf(name), 0u);
}

TEST_F(LinuxPlatformTest, ACancelledStartStillLeavesAStartedProgramRunning) {
  std::string path = Program("outlives");
  const std::string& name = names_.back();
  base::Context ctx = ctx_.WithCancel();
  ASSERT_TRUE(platform_.StartApp(ctx, path, 0));
  ctx.Cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ProcessesNamed(name).size(), 1u);
}

TEST_F(LinuxPlatformTest, GetAppStateReadsTheWindow) {
  std::string absent = Program("absent");
  EXPECT_EQ(platform_.GetAppState(ctx_, absent).value_or("?"), "not running");

  std::string plain = Program("plain");
  auto normal = Launch(plain);
  ASSERT_NE(WindowOf(names_.back()), 0u);
  EXPECT_EQ(platform_.GetAppState(ctx_, plain).value_or("?"), "normal");

  std::string big = Program("big");
  auto maximized = Launch(big, {"--maximized"});
  EXPECT_TRUE(x11test::WaitUntil([&] { return platform_.GetAppState(ctx_, big).value_or("") == "maximized"; }));

  // A minimized window is still the app's window; its frame keeps its size,
  // which makes it "normal" rather than "minimized".
  std::string small = Program("small");
  auto minimized = Launch(small, {"--minimized"});
  unsigned long window = WindowOf(names_.back());
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(x11test::WaitUntil([&] { return !probe_->Viewable(window); }));
  EXPECT_EQ(platform_.GetAppState(ctx_, small).value_or("?"), "normal");
}

TEST_F(LinuxPlatformTest, BringWindowToFrontShowsAMinimizedWindowAndMoveWindowToMonitorPlacesIt) {
  std::string path = Program("front");
  const std::string& name = names_.back();
  auto program = Launch(path, {"--minimized"});
  unsigned long window = WindowOf(name);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(platform_.BringWindowToFront(ctx_, path));
  EXPECT_TRUE(x11test::WaitUntil([&] { return probe_->Viewable(window); }));

  ASSERT_TRUE(platform_.MoveWindowToMonitor(ctx_, path, 1));
  EXPECT_TRUE(WaitForBox(window, {1280, 0, 800, 600})) << Describe(window);
  auto moved = platform_.MoveWindowToMonitor(ctx_, path, 2);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().What(), "[ERROR] MoveWindowToMonitor: Failed to move '" + name + "' to monitor 2");

  auto missing = platform_.BringWindowToFront(ctx_, Program("nowindow"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "[ERROR] BringWindowToFront: Failed to find window for '" + names_.back() +
                                        "': timeout waiting for " + names_.back() + " window");
}

TEST_F(LinuxPlatformTest, TerminateAppEndsEveryInstance) {
  std::string path = Program("triple");
  const std::string& name = names_.back();
  std::vector<std::unique_ptr<base::Command>> programs;
  for (int i = 0; i < 3; ++i) programs.push_back(Launch(path));
  ASSERT_EQ(ProcessesNamed(name).size(), 3u);

  ASSERT_TRUE(platform_.TerminateApp(ctx_, path));
  for (auto& program : programs) {
    auto ended = program->Wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGKILL);
  }
  EXPECT_TRUE(ProcessesNamed(name).empty());
  auto again = platform_.TerminateApp(ctx_, path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), "[ERROR] TerminateApp: No running process found for '" + name + "'");
}

TEST_F(LinuxPlatformTest, TheDeviceStartsAppsOnItsSelectedDisplay) {
  DesktopDevice device(std::make_unique<LinuxPlatform>(testing::QuickTimings()));
  ASSERT_TRUE(device.Acquire());
  std::string path = Program("activated");
  const std::string& name = names_.back();
  device.SetMonitorIndex(1);
  ASSERT_TRUE(device.ActivateApp(ctx_, path));
  unsigned long window = WindowOf(name);
  EXPECT_TRUE(WaitForBox(window, {1280, 0, 800, 600})) << Describe(window);
  EXPECT_EQ(device.GetAppState(ctx_, path).value_or("?"), "normal");
  EXPECT_TRUE(device.TerminateApp(ctx_, path));
}

}  // namespace
}  // namespace platform::desktop
