#include "internal/platform/system/process_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/process.h"
#include "internal/platform/system/process_table.h"

namespace platform::system {
namespace {

namespace fs = std::filesystem;

bool WaitUntilGone(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!fs::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessHandle, KillsTheProcessItWasOpenedFor) {
  base::Command sleeper("/bin/sleep", {"30"});
  ASSERT_TRUE(sleeper.Start());
  auto handle = ProcessHandle::Open(sleeper.Pid());
  ASSERT_TRUE(handle) << handle.error().What();
  ASSERT_TRUE(handle->Kill());
  EXPECT_TRUE(handle->Close());
  EXPECT_TRUE(handle->Close());  // a second close does nothing
  auto result = sleeper.Wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->signal, SIGKILL);
}

TEST(ProcessHandle, OpeningAnEndedProcessFails) {
  base::Command quick("/bin/true", {});
  ASSERT_TRUE(quick.Run());
  auto handle = ProcessHandle::Open(quick.Pid());
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().What(), "No such process");
}

TEST(StartProgramDetached, StartsAProgramThatIsReapedWhenItEnds) {
  fs::path dir = fs::temp_directory_path() / ("detached_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path program = dir / "quick_program";
  fs::copy_file("/bin/true", program, fs::copy_options::overwrite_existing);

  auto pid = StartProgramDetached(program.string());
  ASSERT_TRUE(pid) << pid.error().What();
  EXPECT_GT(*pid, 0);
  EXPECT_TRUE(WaitUntilGone(*pid, std::chrono::seconds(5)));
  fs::remove_all(dir);
}

TEST(StartProgramDetached, AMissingProgramFails) {
  auto pid = StartProgramDetached("/nonexistent/program");
  ASSERT_FALSE(pid);
  EXPECT_THAT(pid.error().What(), ::testing::StartsWith("failed to start '/nonexistent/program': "));
}

}  // namespace
}  // namespace platform::system
