#include "internal/utils/process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/files.h"

namespace internal::utils {
namespace {

using namespace std::chrono_literals;

class ProcessNoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/process_nowindow_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ProcessNoWindowTest, PreparesAHiddenUnstartedCommandOnTheNullDevice) {
  std::string marker = dir_ + "/ran";
  std::string links = dir_ + "/links";
  base::Command cmd = ExecuteProcessNoWindowWithCtx(
      base::Context::Background(), "/bin/sh",
      {"-c", R"(touch "$1"; l=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo "$l" > "$2"; cat)", "sh",
       marker, links});
  EXPECT_TRUE(cmd.HideWindow());
  EXPECT_EQ(cmd.Path(), "/bin/sh");
  ASSERT_EQ(cmd.Args().size(), 5u);
  EXPECT_EQ(cmd.Args()[0], "-c");
  // One null-device handle behind all three streams.
  int fd = cmd.Stdin().fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(cmd.Stdout().fd(), fd);
  EXPECT_EQ(cmd.Stderr().fd(), fd);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)), "/dev/null");

  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(cmd.Started());
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_TRUE(r->Success());
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(base::testing::ReadFile(links), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(ProcessNoWindowTest, CallerMayReplaceStreams) {
  base::Command cmd =
      ExecuteProcessNoWindowWithCtx(base::Context::Background(), "/bin/sh", {"-c", "echo out; echo err >&2; cat"});
  cmd.SetStdout(base::ProcessStream::Capture()).SetStderr(base::ProcessStream::Capture());
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->output, "out\n");
  EXPECT_EQ(r->error_output, "err\n");
}

TEST_F(ProcessNoWindowTest, BoundToTheContext) {
  base::Context ended = base::Context::Background().WithCancel();
  ended.Cancel();
  base::Command refused = ExecuteProcessNoWindowWithCtx(ended, "/bin/true", {});
  auto st = refused.Start();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "context canceled");

  base::Context ctx = base::Context::Background().WithTimeout(50ms);
  base::Command cmd = ExecuteProcessNoWindowWithCtx(ctx, "/bin/sleep", {"60"});
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->signal, SIGKILL);
  EXPECT_TRUE(r->killed);
}

TEST_F(ProcessNoWindowTest, NameIsLookedUpOnPathAndMissingProgramFailsAtStart) {
  base::Command cmd = ExecuteProcessNoWindowWithCtx(base::Context::Background(), "sh", {"-c", "echo found"});
  auto out = cmd.Output();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "found\n");

  base::Command missing =
      ExecuteProcessNoWindowWithCtx(base::Context::Background(), "no-such-program-for-process-test", {});
  auto st = missing.Start();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "failed to start 'no-such-program-for-process-test': No such file or directory");
}

TEST_F(ProcessNoWindowTest, UnopenableNullDeviceLeavesStreamsUnset) {
  base::Command cmd("/bin/true", {});
  cmd.SetStdout(base::ProcessStream::Capture());
  osApplyNoWindow(cmd, "/nonexistent/null");
  EXPECT_TRUE(cmd.HideWindow());
  EXPECT_EQ(cmd.Stdin().kind(), base::ProcessStream::Kind::kNull);
  EXPECT_EQ(cmd.Stdout().kind(), base::ProcessStream::Kind::kCapture);
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_TRUE(r->Success());
}

}  // namespace
}  // namespace internal::utils
