#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "internal/commands/atomic/pattern_pool.h"

namespace atomic {
namespace {

TEST(PatternPoolConcurrencyTest, ConcurrentLookupsShareOneEntryPerPattern) {
  PatternPool pool;
  std::vector<std::thread> threads;
  std::vector<const re2::RE2*> seen(8, nullptr);
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&pool, &seen, t] {
      for (int i = 0; i < 50; i++) {
        auto re = pool.Get("p" + std::to_string(i % 5) + R"(\d+)");
        ASSERT_TRUE(re);
        if (i == 0) seen[t] = re->get();
        EXPECT_EQ(FirstMatch(**re, "x p" + std::to_string(i % 5) + "42 y"), "p" + std::to_string(i % 5) + "42");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(pool.Size(), 5u);
  for (const re2::RE2* re : seen) EXPECT_EQ(re, seen[0]);
}

}  // namespace
}  // namespace atomic
