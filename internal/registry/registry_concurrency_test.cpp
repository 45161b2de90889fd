#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "internal/registry/registry.h"

namespace registry {
namespace {

using CommandResult = base::Result<std::shared_ptr<types::Command>>;

CommandCreator Creator(const types::CommandType& type, std::atomic<int>* built) {
  return [type, built](const std::string& id, const std::string& name, const core::RawProperties&,
                       types::ErrorConfig config, const core::RawInputValues&) -> CommandResult {
    built->fetch_add(1);
    return std::make_shared<core::BaseCommand>(id, name, type, std::move(config));
  };
}

TEST(RegistryConcurrencyTest, ManyThreadsCreateWhileOthersRegister) {
  Registry r;
  std::atomic<int> built{0};
  ASSERT_TRUE(r.Register("click", Creator("click", &built)));
  ASSERT_TRUE(r.Register("wait", Creator("wait", &built)));

  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  std::atomic<int> wrong{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const core::RawProperties raw = std::vector<core::RawProperty>{};
      for (int i = 0; i < kPerThread; ++i) {
        const std::string key = (i % 2 == 0) ? "click" : "wait";
        const std::string id = "c" + std::to_string(t) + "_" + std::to_string(i);
        auto cmd = r.Create(key, id, "n", raw, {}, {});
        if (!cmd || (*cmd)->Type() != key || (*cmd)->ID() != id) wrong.fetch_add(1);
        // Registration of other kinds meanwhile takes the write lock.
        if (i % 50 == 0) (void)r.Register("k" + std::to_string(t) + "_" + std::to_string(i), Creator("k", &built));
      }
    });
  }
  threads.clear();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(built.load(), kThreads * kPerThread);
}

TEST(RegistryConcurrencyTest, ConcurrentFirstCallersGetOneInstance) {
  constexpr int kThreads = 8;
  std::vector<Registry*> seen(kThreads, nullptr);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] { seen[t] = &GetInstance(); });
  }
  threads.clear();
  for (Registry* r : seen) EXPECT_EQ(r, seen.front());
}

}  // namespace
}  // namespace registry
