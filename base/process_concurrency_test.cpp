#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/context.h"
#include "base/process.h"

namespace base {
namespace {

using namespace std::chrono_literals;

bool Gone(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 2000; i++) {
    if (!std::filesystem::exists(proc)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Children started, cancelled, killed, waited for and dropped from many
// threads at once: every one ends reaped, none is signalled after reaping,
// and captured output is whole for those that finish by themselves.
TEST(ProcessConcurrencyTest, ManyChildrenCancelledKilledAndDropped) {
  std::mutex mu;
  std::vector<pid_t> pids;
  std::atomic<int> whole{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; round++) {
        Context ctx = Context::Background().WithCancel();
        int mode = (t + round) % 4;
        Command cmd(ctx, "/bin/sh", {"-c", mode == 0 ? "head -c 200000 /dev/zero" : "echo x; exec sleep 30"});
        cmd.SetStdout(ProcessStream::Capture()).SetStderr(ProcessStream::Capture());
        ASSERT_TRUE(cmd.Start());
        {
          std::lock_guard lock(mu);
          pids.push_back(cmd.Pid());
        }
        if (mode == 3) continue;  // dropped without Wait
        std::thread other([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(round));
          if (mode == 1) ctx.Cancel();
          if (mode == 2) (void)cmd.Kill();
        });
        auto r = cmd.Wait();
        if (mode == 0) ctx.Cancel();  // after the end: no effect
        other.join();
        ASSERT_TRUE(r) << r.error().What();
        if (mode == 0) {
          EXPECT_TRUE(r->Success());
          if (r->output.size() == 200000) whole++;
        } else {
          EXPECT_EQ(r->signal, SIGKILL);
          EXPECT_TRUE(r->killed);
        }
        EXPECT_FALSE(cmd.Kill());  // already reaped: refused, not sent
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(whole.load(), 12);
  for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << pid;
}

// Detached children from many threads share the one reaper.
TEST(ProcessConcurrencyTest, DetachedChildrenAreAllReaped) {
  std::mutex mu;
  std::vector<pid_t> pids;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; i++) {
        Command cmd("/bin/sh", {"-c", "exit 0"});
        cmd.SetNewSession(true);
        ASSERT_TRUE(cmd.StartDetached());
        std::lock_guard lock(mu);
        pids.push_back(cmd.Pid());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << pid;
}

}  // namespace
}  // namespace base
