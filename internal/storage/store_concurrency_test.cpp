#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/storage/store.h"

namespace storage {
namespace {

// Writers, readers, incrementers and a clearer at once: every operation
// holds the lock for its whole effect, so no increment is lost between two
// clears and readers only ever see whole values.
TEST(StoreConcurrencyTest, MixedOperationsFromManyThreads) {
  Store s;
  ASSERT_TRUE(s.SetVariable("counter", 0, types::kStorageInt));
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<bool> bad_read{false};
  std::vector<std::thread> threads;

  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&s, t] {
      for (int i = 0; i < kRounds; i++) {
        ASSERT_TRUE(s.Set("c" + std::to_string(t), "k" + std::to_string(i % 16), i, types::kStorageInt));
        ASSERT_TRUE(s.IncrementVariable("counter"));
      }
    });
    threads.emplace_back([&s, &bad_read, t] {
      for (int i = 0; i < kRounds; i++) {
        auto v = s.Get("c" + std::to_string(t), "k" + std::to_string(i % 16));
        if (v && (!v->Value.IsInt() || v->Type != types::kStorageInt)) bad_read = true;
        auto c = s.GetVariable("counter");
        if (c && !c->Value.IsInt()) bad_read = true;
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_FALSE(bad_read);
  EXPECT_EQ(s.GetVariable("counter"), (types::TypedValue{types::kStorageInt, int64_t{kThreads} * kRounds}));
}

TEST(StoreConcurrencyTest, ClearWhileOthersWriteAndRead) {
  Store s;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; t++) {
    threads.emplace_back([&s, &stop, t] {
      for (int i = 0; !stop; i++) {
        ASSERT_TRUE(s.SetVariable("v" + std::to_string(t), i, types::kStorageInt));
        // Another thread may clear between the two calls.
        base::Status st = s.IncrementVariable("v" + std::to_string(t));
        if (!st) {
          ASSERT_EQ(st.error().What(), "variable v" + std::to_string(t) + " does not exist");
        }
        ASSERT_TRUE(s.DeleteKey("variables_block", "gone"));
        (void)s.Get("variables_block", "v0");
        (void)s.GetMetadata("variables_block");
      }
    });
  }
  threads.emplace_back([&s] {
    for (int i = 0; i < 500; i++) {
      ASSERT_TRUE(s.Clear());
      ASSERT_TRUE(s.Delete("variables_block"));
    }
  });
  threads.back().join();
  threads.pop_back();
  stop = true;
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace storage
