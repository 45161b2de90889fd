#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/commands/atomic/open_app.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using testing::Number;
using testing::Raw;
using testing::RunContext;
using testing::Text;

std::shared_ptr<OpenApplicationCommand> Build(double timeoutMs) {
  auto cmd = NewOpenApplicationCommand("o1", "Launch", Raw({Text("appName", "com.slow"), Number("timeout", timeoutMs)}),
                                       "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

template <typename T>
bool Expires(const std::weak_ptr<T>& weak) {
  for (int i = 0; i < 2000; ++i) {
    if (weak.expired()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The run ends (command, store, log, execution context all gone) while the
// abandoned activation is still inside the device: the worker keeps what it
// uses alive and finishes cleanly afterwards.
TEST(OpenAppConcurrencyTest, WorkerOutlivesTheCommandAndTheRun) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto entered = std::make_shared<std::promise<void>>();

  auto run = std::make_unique<RunContext>();
  run->device->activate_app = [released, entered](const base::Context&) {
    entered->set_value();
    released.wait();
    return base::Ok();
  };
  std::weak_ptr<testing::RecordingDevice> device = run->device;
  std::weak_ptr<engine::testing::RecordingLogger> log = run->log;

  auto cmd = Build(20);
  auto result = cmd->Execute(run->ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "timed out after 20ms while opening application com.slow");
  entered->get_future().wait();

  cmd.reset();
  run.reset();
  EXPECT_FALSE(device.expired()) << "the worker must hold the device";
  EXPECT_FALSE(log.expired()) << "the worker must hold the log";

  release->set_value();
  EXPECT_TRUE(Expires(device));
  EXPECT_TRUE(Expires(log));
}

// Results and time limits that arrive together, on several runs at once:
// each run either opened the app (and wrote its outputs) or timed out (and
// wrote nothing).
TEST(OpenAppConcurrencyTest, RacingResultsAndTimeouts) {
  std::vector<std::thread> runs;
  for (int t = 0; t < 6; ++t) {
    runs.emplace_back([] {
      for (int i = 0; i < 15; ++i) {
        RunContext run;
        run.device->activate_app = [](const base::Context&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          return base::Ok();
        };
        auto cmd = Build(3);
        auto result = cmd->Execute(run.ctx);
        if (result.Success) {
          EXPECT_TRUE(run.store->Get("o1", "status"));
        } else {
          EXPECT_EQ(result.Error->What(), "timed out after 3ms while opening application com.slow");
          EXPECT_FALSE(run.store->Get("o1", "status"));
        }
        std::weak_ptr<testing::RecordingDevice> device = run.device;
        run.device.reset();
        run.ctx.Device.reset();
        EXPECT_TRUE(Expires(device));
      }
    });
  }
  for (auto& t : runs) t.join();
}

}  // namespace
}  // namespace atomic
