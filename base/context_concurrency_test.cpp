#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/context.h"

namespace base {
namespace {

using namespace std::chrono_literals;

// Many threads derive, wait on and cancel contexts of one tree at once;
// every callback either runs to its end or is stopped, never both or neither.
TEST(ContextConcurrencyTest, TreeCancelledWhileInUse) {
  for (int round = 0; round < 20; round++) {
    Context root = Context::Background().WithCancel();
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) {
      threads.emplace_back([&, i] {
        Context mine = root.WithTimeout(i % 2 ? 1h : 5ms);
        auto reg = mine.OnCancel([&] { woke++; });
        Context leaf = mine.WithCancel();
        if (!leaf.WaitFor(10s)) woke++;
        if (i == 3) root.Cancel();
        // Exactly one of: the callback ran (and has finished), or Stop kept it from running.
        if (reg.Stop()) woke++;
      });
    }
    std::this_thread::sleep_for(1ms);
    root.Cancel();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke.load(), 16);
  }
}

}  // namespace
}  // namespace base
