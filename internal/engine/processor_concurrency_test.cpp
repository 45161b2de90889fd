#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/context.h"
#include "internal/engine/processor.h"
#include "internal/engine/testing/fake_command.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/utils/logger.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

struct StopCase {
  std::string name;
  // Builds the run's context; `stop` is called from another thread once the
  // loop has gone round a few times.
  std::function<base::Context()> context;
  bool cancel_from_thread;
  std::string want;
};

TEST(ProcessorConcurrencyTest, SelfJumpLoopRunsUntilTheContextEnds) {
  const std::vector<StopCase> cases = {
      {"cancelled from another thread", [] { return base::Context::Background().WithCancel(); }, true,
       "execution cancelled: context canceled"},
      {"deadline", [] { return base::Context::Background().WithTimeout(50ms); }, false,
       "execution cancelled: context deadline exceeded"},
  };
  for (const StopCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto log = std::make_shared<testing::RecordingLogger>();
    auto processor = Processor::NewProcessor(nullptr, log, nullptr, internal::utils::Logger());
    base::Context ctx = tc.context();
    auto loop = testing::JumpTo("c1", "c1");

    std::atomic<bool> finished = false;
    std::thread stopper([&] {
      while (loop->executes < 20 && !finished) std::this_thread::sleep_for(1ms);
      if (tc.cancel_from_thread) ctx.Cancel();
      // Readers and writers of the processor's settings from another task.
      while (!finished) {
        processor->AddSubroutines({{"s", {}}});
        processor->SetSharedStack({"x"});
        std::this_thread::sleep_for(1ms);
      }
    });
    auto st = processor->Execute(ctx, {loop});
    finished = true;
    stopper.join();

    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(), tc.want);
    EXPECT_GE(loop->executes, tc.cancel_from_thread ? 20 : 1);
    EXPECT_EQ(loop->cleanups, 0);
  }
}

}  // namespace
}  // namespace engine
