#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/testing/files.h"
#include "base/testing/stop_after.h"

namespace base {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::ReadFile;

constexpr char kSh[] = "/bin/sh";

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/process_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

Command Sh(const std::string& script, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Command(kSh, std::move(args));
}

Command Sh(const Context& ctx, const std::string& script, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Command(ctx, kSh, std::move(args));
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Whether the process is gone for good (reaped, not a zombie), polled with a
// generous bound.
bool Gone(pid_t pid, std::chrono::milliseconds bound = 5000ms) {
  auto until = std::chrono::steady_clock::now() + bound;
  std::string proc = "/proc/" + std::to_string(pid);
  while (std::chrono::steady_clock::now() < until) {
    if (!Exists(proc)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Whether the process has ended: gone, or a zombie that its parent (not us)
// has yet to reap.
bool Dead(pid_t pid) {
  for (int i = 0; i < 1000; i++) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z")) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; i++) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST_F(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  std::vector<std::string> tricky = {"a b", "'; rm -rf /", "", "$HOME", "*", "x\"y", "line1\nline2"};
  auto out = Sh(R"(for a in "$@"; do printf '[%s]' "$a"; done)", tricky).Output();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "[a b]['; rm -rf /][][$HOME][*][x\"y][line1\nline2]");

  // argv[0] is the program path itself.
  auto zero = Command("/bin/sh", {"-c", "printf %s \"$0\""}).Output();
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, "/bin/sh");
}

TEST_F(ProcessTest, CapturesLargeOutputAndErrorWithoutDeadlock) {
  Command cmd = Sh("head -c 5000000 /dev/zero; head -c 5000001 /dev/zero >&2; head -c 3 /dev/zero");
  cmd.SetStdout(ProcessStream::Capture()).SetStderr(ProcessStream::Capture());
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_TRUE(r->Success());
  EXPECT_EQ(r->output.size(), 5000003u);
  EXPECT_EQ(r->error_output.size(), 5000001u);
}

TEST_F(ProcessTest, FeedsLargeInputWhileReadingOutput) {
  std::string data(5'000'000, 'x');
  data[123] = 'y';
  Command cmd("/bin/cat", {});
  cmd.SetStdin(ProcessStream::FromString(data)).SetStdout(ProcessStream::Capture());
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->output, data);
}

TEST_F(ProcessTest, InputTheChildDoesNotReadDoesNotHurt) {
  Command cmd = Sh("exit 0");
  cmd.SetStdin(ProcessStream::FromString(std::string(4'000'000, 'z')));
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_TRUE(r->Success());
}

TEST_F(ProcessTest, CombinedOutputJoinsBothStreams) {
  auto out = Sh("echo one; echo two >&2; echo three").CombinedOutput();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "one\ntwo\nthree\n");
}

TEST_F(ProcessTest, UnsetStreamsAreTheNullDevice) {
  std::string file = Path("links");
  auto r = Sh(R"(links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo "$links" > "$1";
                 cat; echo done > "$1.cat")",
              {file})
               .Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(ReadFile(file), "/dev/null\n/dev/null\n/dev/null\n");
  // Reading input sees its end at once.
  EXPECT_EQ(ReadFile(file + ".cat"), "done\n");
}

TEST_F(ProcessTest, ChildGetsOnlyItsStandardStreams) {
  // A descriptor of ours without close-on-exec must not leak either.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  Command cmd = Sh("ls /proc/$$/fd");
  cmd.SetStderr(ProcessStream::Capture()).SetStdin(ProcessStream::FromString("in"));
  auto out = cmd.Output();
  ::close(leaky);
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "0\n1\n2\n");
}

TEST_F(ProcessTest, CallerDescriptorsAndInheritance) {
  std::string file = Path("out.txt");
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    Command cmd = Sh("echo to-out; echo to-err >&2");
    cmd.SetStdout(ProcessStream::Fd(fd)).SetStderr(ProcessStream::SameAsStdout());
    auto r = cmd.Run();
    ASSERT_TRUE(r) << r.error().What();
  }
  // Borrowed: still ours.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
  ::close(fd);
  EXPECT_EQ(ReadFile(file), "to-out\nto-err\n");

  // Caller descriptors that are each other's numbers (stdout to our 2,
  // stderr to our 1) do not overwrite one another.
  std::string a = Path("a.txt"), b = Path("b.txt");
  int fa = ::open(a.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int fb = ::open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int saved1 = ::dup(1), saved2 = ::dup(2);
  ::dup2(fa, 1);
  ::dup2(fb, 2);
  Command swapped = Sh("echo out; echo err >&2");
  swapped.SetStdout(ProcessStream::Fd(2)).SetStderr(ProcessStream::Fd(1));
  auto r = swapped.Run();
  ::dup2(saved1, 1);
  ::dup2(saved2, 2);
  for (int f : {fa, fb, saved1, saved2}) ::close(f);
  ASSERT_TRUE(r);
  EXPECT_EQ(ReadFile(a), "err\n");
  EXPECT_EQ(ReadFile(b), "out\n");

  Command inherit = Sh("exit 0");
  inherit.SetStdout(ProcessStream::Inherit());
  EXPECT_TRUE(inherit.Run());
}

TEST_F(ProcessTest, AdoptedDescriptorIsClosedWithTheCommand) {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    Command cmd = Sh("exit 0");
    auto s = ProcessStream::AdoptFd(fd);
    cmd.SetStdin(s).SetStdout(s).SetStderr(s);
    EXPECT_EQ(cmd.Stdout().fd(), fd);
    ASSERT_TRUE(cmd.Run());
    EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(ProcessTest, EnvironmentIsInheritedAndOverridable) {
  ::setenv("PROCESS_TEST_KEEP", "kept", 1);
  ::setenv("PROCESS_TEST_OVERRIDE", "old", 1);
  Command cmd("/usr/bin/env", {});
  cmd.SetEnv("PROCESS_TEST_OVERRIDE", "new").SetEnv("PROCESS_TEST_ADDED", "a=b");
  auto out = cmd.Output();
  ::unsetenv("PROCESS_TEST_KEEP");
  ::unsetenv("PROCESS_TEST_OVERRIDE");
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_THAT(*out, HasSubstr("PROCESS_TEST_KEEP=kept\n"));
  EXPECT_THAT(*out, HasSubstr("PROCESS_TEST_OVERRIDE=new\n"));
  EXPECT_THAT(*out, Not(HasSubstr("PROCESS_TEST_OVERRIDE=old")));
  EXPECT_THAT(*out, HasSubstr("PROCESS_TEST_ADDED=a=b\n"));
}

TEST_F(ProcessTest, WorkingFolder) {
  Command cmd("/bin/pwd", {});
  cmd.SetDir(dir_);
  auto out = cmd.Output();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, dir_ + "\n");

  Command missing("/bin/pwd", {});
  missing.SetDir(Path("no-such-folder"));
  auto bad = missing.Run();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(), "failed to start '/bin/pwd': No such file or directory");
}

TEST_F(ProcessTest, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    int exit_code;
    int signal;
    const char* exit_error;
  } cases[] = {
      {"exit 0", 0, 0, nullptr},
      {"exit 3", 3, 0, "exit status 3"},
      {"exit 255", 255, 0, "exit status 255"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", -1, SIGKILL, "signal: killed"},
      {"kill -SEGV $$", -1, SIGSEGV, "signal: segmentation fault"},
  };
  for (const auto& c : cases) {
    auto r = Sh(c.script).Run();
    ASSERT_TRUE(r) << c.script;
    EXPECT_EQ(r->exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r->signal, c.signal) << c.script;
    EXPECT_FALSE(r->killed) << c.script;
    EXPECT_EQ(r->Success(), c.exit_code == 0) << c.script;
    auto err = r->ExitError();
    if (c.exit_error == nullptr) {
      EXPECT_FALSE(err) << c.script;
    } else {
      ASSERT_TRUE(err) << c.script;
      EXPECT_EQ(err->What(), c.exit_error);
    }
  }
  auto out = Sh("echo partial; exit 4").Output();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().What(), "exit status 4");
}

TEST_F(ProcessTest, StartFailuresNameTheProgram) {
  std::string plain = Path("plain");
  std::ofstream(plain) << "not a program\n";
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/nonexistent/prog", "failed to start '/nonexistent/prog': No such file or directory"},
      {plain, "failed to start '" + plain + "': Permission denied"},
      {"sh", "failed to start 'sh': No such file or directory"},  // no PATH look-up by default
  };
  for (const auto& c : cases) {
    Command cmd(c.path, {});
    auto st = cmd.Start();
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error().What(), c.error);
    EXPECT_FALSE(cmd.Started());
    EXPECT_EQ(cmd.Pid(), 0);
  }
  Command looked_up("sh", {"-c", "echo found"});
  looked_up.SetSearchPath(true);
  auto out = looked_up.Output();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "found\n");
}

TEST_F(ProcessTest, MisuseIsAnError) {
  Command cmd = Sh("exit 0");
  EXPECT_EQ(cmd.Wait().error().What(), "failed to wait for '/bin/sh': not started");
  EXPECT_EQ(cmd.Kill().error().What(), "failed to kill '/bin/sh': not started");
  ASSERT_TRUE(cmd.Start());
  EXPECT_EQ(cmd.Start().error().What(), "failed to start '/bin/sh': already started");
  ASSERT_TRUE(cmd.Wait());
  EXPECT_EQ(cmd.Wait().error().What(), "failed to wait for '/bin/sh': already waited for");
  EXPECT_EQ(cmd.Kill().error().What(), "failed to kill '/bin/sh': process already finished");

  Command capture_in = Sh("exit 0");
  capture_in.SetStdin(ProcessStream::Capture());
  EXPECT_FALSE(capture_in.Start());
  Command detached_capture = Sh("exit 0");
  detached_capture.SetStdout(ProcessStream::Capture());
  EXPECT_FALSE(detached_capture.StartDetached());
}

TEST_F(ProcessTest, EndedContextNeverStarts) {
  std::string marker = Path("ran");
  for (bool deadline : {false, true}) {
    Context ctx = deadline ? Context::Background().WithTimeout(-1s) : Context::Background().WithCancel();
    ctx.Cancel();
    Command cmd = Sh(ctx, R"(touch "$1")", {marker});
    auto r = cmd.Run();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(deadline ? ErrorKind::kDeadlineExceeded : ErrorKind::kCanceled));
    EXPECT_EQ(r.error().What(), deadline ? "context deadline exceeded" : "context canceled");
    EXPECT_FALSE(cmd.Started());
    Command detached = Sh(ctx, R"(touch "$1")", {marker});
    EXPECT_FALSE(detached.StartDetached());
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Exists(marker));
}

TEST_F(ProcessTest, ContextEndKillsARunningChildAndReapsIt) {
  Context ctx = Context::Background().WithCancel();
  Command cmd(ctx, "/bin/sleep", {"60"});
  ASSERT_TRUE(cmd.Start());
  pid_t pid = cmd.Pid();
  ASSERT_GT(pid, 0);
  testing::StopAfter(ctx, 20ms);
  auto start = std::chrono::steady_clock::now();
  auto r = cmd.Wait();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r->signal, SIGKILL);
  EXPECT_EQ(r->exit_code, -1);
  EXPECT_TRUE(r->killed);
  ASSERT_TRUE(r->context_err);
  EXPECT_EQ(r->context_err->What(), "context canceled");
  // Reaped: no zombie is left.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(Exists("/proc/" + std::to_string(pid)));
}

TEST_F(ProcessTest, DeadlineKillKeepsOutputWrittenBeforeIt) {
  std::string marker = Path("written");
  Context ctx = Context::Background().WithCancel();
  Command cmd = Sh(ctx, R"(echo before; echo err-before >&2; touch "$1"; exec sleep 60)", {marker});
  cmd.SetStdout(ProcessStream::Capture()).SetStderr(ProcessStream::Capture());
  ASSERT_TRUE(cmd.Start());
  ASSERT_TRUE(WaitForFile(marker));
  ctx.Cancel();
  auto r = cmd.Wait();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_TRUE(r->killed);
  EXPECT_EQ(r->output, "before\n");
  EXPECT_EQ(r->error_output, "err-before\n");

  Context timed = Context::Background().WithTimeout(50ms);
  auto t = Command(timed, "/bin/sleep", {"60"}).Run();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->signal, SIGKILL);
  ASSERT_TRUE(t->context_err);
  EXPECT_TRUE(t->context_err->Is(ErrorKind::kDeadlineExceeded));
}

TEST_F(ProcessTest, ContextEndingAfterExitDoesNotKill) {
  Context ctx = Context::Background().WithCancel();
  Command cmd(ctx, "/bin/sh", {"-c", "exit 7"});
  auto r = cmd.Run();
  ctx.Cancel();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, 7);
  EXPECT_FALSE(r->killed);
  EXPECT_FALSE(r->context_err);
}

TEST_F(ProcessTest, GrandchildHoldingOutputIsNotWaitedForPastTheContext) {
  Context ctx = Context::Background().WithTimeout(300ms);
  Command cmd = Sh(ctx, "sleep 60 & echo $!");
  cmd.SetStdout(ProcessStream::Capture());
  auto r = cmd.Run();
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->killed);  // it had ended by itself
  auto grandchild = ParseInt(r->output.substr(0, r->output.size() - 1));
  ASSERT_TRUE(grandchild) << r->output;
  ::kill(static_cast<pid_t>(*grandchild), SIGKILL);
}

TEST_F(ProcessTest, KillEndsTheWholeOwnProcessGroup) {
  std::string marker = Path("started");
  Context ctx = Context::Background().WithCancel();
  Command cmd = Sh(ctx, R"(sleep 60 & echo $! > "$1"; wait)", {marker});
  cmd.SetNewProcessGroup(true);
  ASSERT_TRUE(cmd.Start());
  EXPECT_EQ(::getpgid(cmd.Pid()), cmd.Pid());
  ASSERT_TRUE(WaitForFile(marker));
  std::this_thread::sleep_for(20ms);  // the pid is written in full
  auto grandchild = ParseInt(ReadFile(marker).substr(0, ReadFile(marker).size() - 1));
  ASSERT_TRUE(grandchild);
  ctx.Cancel();
  auto r = cmd.Wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->signal, SIGKILL);
  // The grandchild got the kill too.
  EXPECT_TRUE(Dead(static_cast<pid_t>(*grandchild)));
}

TEST_F(ProcessTest, KillFromAnotherThread) {
  Command cmd("/bin/sleep", {"60"});
  ASSERT_TRUE(cmd.Start());
  std::thread killer([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(cmd.Kill());
  });
  auto r = cmd.Wait();
  killer.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->signal, SIGKILL);
  EXPECT_TRUE(r->killed);
  EXPECT_FALSE(r->context_err);
}

TEST_F(ProcessTest, DroppedCommandIsKilledAndReaped) {
  pid_t pid = 0;
  {
    Command cmd("/bin/sleep", {"60"});
    cmd.SetStdout(ProcessStream::Capture());
    ASSERT_TRUE(cmd.Start());
    pid = cmd.Pid();
  }
  EXPECT_TRUE(Gone(pid));

  // Moving a started command keeps it; assigning over it drops the old one.
  Command a("/bin/sleep", {"60"});
  ASSERT_TRUE(a.Start());
  pid_t first = a.Pid();
  Command b = std::move(a);
  EXPECT_EQ(b.Pid(), first);
  b = Command("/bin/sh", {"-c", "exit 2"});
  EXPECT_TRUE(Gone(first));
  auto r = b.Run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, 2);
}

TEST_F(ProcessTest, DetachedChildRunsInItsOwnSessionAndIsReaped) {
  std::string marker = Path("detached");
  Context ctx = Context::Background().WithCancel();
  Command cmd = Sh(ctx, R"(touch "$1"; sleep 0.2)", {marker});
  cmd.SetNewSession(true);
  ASSERT_TRUE(cmd.StartDetached());
  pid_t pid = cmd.Pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(::getpgid(pid), pid);
  ctx.Cancel();  // independent of the context
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_TRUE(Exists("/proc/" + std::to_string(pid)));
  EXPECT_EQ(cmd.Kill().error().What(), "failed to kill '/bin/sh': started detached");
  EXPECT_EQ(cmd.Wait().error().What(), "failed to wait for '/bin/sh': started detached");
  EXPECT_TRUE(Gone(pid));
}

TEST_F(ProcessTest, DetachedInNewProcessGroupOutlivesTheCommand) {
  Command cmd("/bin/sleep", {"0.2"});
  cmd.SetNewProcessGroup(true);
  ASSERT_TRUE(cmd.StartDetached());
  pid_t pid = cmd.Pid();
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_NE(::getsid(pid), pid);
  {
    Command dropped = std::move(cmd);
  }
  // Not killed by dropping the command, reaped once it ends.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Exists("/proc/" + std::to_string(pid)));
  EXPECT_TRUE(Gone(pid));
}

TEST_F(ProcessTest, HideWindowIsRecorded) {
  Command cmd("/bin/true", {});
  EXPECT_FALSE(cmd.HideWindow());
  cmd.SetHideWindow(true);
  EXPECT_TRUE(cmd.HideWindow());
  auto r = cmd.Run();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Success());
}

}  // namespace
}  // namespace base
