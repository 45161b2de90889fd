// The workbench logger is made once even when many threads ask for it first.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "utils/logger.h"

namespace utils {
namespace {

TEST(WorkbenchLoggerConcurrencyTest, ConcurrentFirstCallersShareOneLogger) {
  base::testing::TempDir data;
  base::testing::ScopedEnv env("ProgramData", data.path());
  constexpr int kThreads = 8;
  std::vector<const Logger*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&seen, i] {
      seen[i] = &GetLogger();
      seen[i]->With("service", "Test").Info("hello", {{"thread", i}});
    });
  }
  for (auto& t : threads) t.join();
  for (const Logger* l : seen) EXPECT_EQ(l, seen[0]);
}

}  // namespace
}  // namespace utils
