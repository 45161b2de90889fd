#include "internal/commands/atomic/open_app.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/stop_after.h"

#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Number;
using testing::Raw;
using testing::RunContext;
using testing::Text;

std::shared_ptr<OpenApplicationCommand> Build(std::vector<core::RawProperty> properties, std::string id = "o1") {
  auto cmd =
      NewOpenApplicationCommand(id, "Launch", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

// Waits until nothing but the test's run holds the device (as its own field
// and in the execution context): the worker has let go of it.
bool WorkerGone(const std::shared_ptr<testing::RecordingDevice>& device) {
  for (int i = 0; i < 1000; ++i) {
    if (device.use_count() == 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OpenAppTest, SuccessRecordsTheOutputs) {
  RunContext run;
  auto cmd = Build({Text("appName", "com.example.game")});
  EXPECT_EQ(cmd->Type(), "open_app");
  EXPECT_EQ(cmd->String(), "OpenApplicationCommand: Launch (o1)");
  ASSERT_TRUE(cmd->Validate(run.ctx));
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(run.device->Calls(), ElementsAre("ActivateApp com.example.game"));

  auto app = run.store->Get("o1", "appName");
  ASSERT_TRUE(app);
  EXPECT_EQ(*app, (types::TypedValue{types::kStorageString, "com.example.game"}));
  auto status = run.store->Get("o1", "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (types::TypedValue{types::kStorageBool, "activated"}));

  EXPECT_THAT(
      run.Lines(),
      ElementsAre("DEBUG [Launch] Validating command",  //
                  "DEBUG [Launch] Application name 'com.example.game' is valid",
                  "DEBUG [Launch] Timeout 2000ms is valid",  //
                  "DEBUG [Launch] Validation successful",    //
                  "DEBUG [Launch] Starting execution", "DEBUG [Launch] Resolved application name: com.example.game",
                  "DEBUG [Launch] Resolved timeout: 2000ms", "USER [Launch] Opening application 'com.example.game'",
                  "DEBUG [Launch] Calling device.ActivateApp for 'com.example.game'",
                  "DEBUG [Launch] Successfully activated application 'com.example.game'",
                  "DEBUG [Launch] Updating storage with application status",
                  "USER [Launch] Successfully opened application 'com.example.game'"));
  EXPECT_TRUE(WorkerGone(run.device));
}

TEST(OpenAppTest, DeviceError) {
  RunContext run;
  run.device->activate_app = [](const base::Context&) { return base::Fail("package not installed"); };
  auto result = Build({Text("appName", "com.x")})->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to open application com.x: package not installed");
  EXPECT_EQ(run.Lines().back(), "ERROR [Launch] Failed to open application 'com.x': package not installed");
  EXPECT_FALSE(run.store->Get("o1", "appName"));
  EXPECT_TRUE(WorkerGone(run.device));
}

TEST(OpenAppTest, TimeOutLeavesTheWorkerAndWritesNothing) {
  RunContext run;
  // Comes up after the limit, whatever the context says.
  run.device->activate_app = [](const base::Context&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return base::Ok();
  };
  auto cmd = Build({Text("appName", "com.slow"), Number("timeout", 50)});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  const auto start = std::chrono::steady_clock::now();
  auto result = cmd->Execute(run.ctx);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "timed out after 50ms while opening application com.slow");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  EXPECT_EQ(run.Lines().back(),
            "ERROR [Launch] Timed out after 50ms while opening application 'com.slow': context deadline exceeded");
  ASSERT_TRUE(WorkerGone(run.device));
  EXPECT_FALSE(run.store->Get("o1", "appName"));
  EXPECT_FALSE(run.store->Get("o1", "status"));
}

TEST(OpenAppTest, StopWhileWaiting) {
  RunContext run;
  run.device->activate_app = [&](const base::Context& ctx) {
    base::testing::StopAfter(run.ctx.Ctx(), std::chrono::milliseconds(30));
    ctx.Wait();
    return base::Fail(*ctx.Err());
  };
  auto result = Build({Text("appName", "com.x"), Number("timeout", 60000)})->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "context cancelled while opening application com.x");
  EXPECT_EQ(run.Lines().back(), "ERROR [Launch] Context cancelled while opening application 'com.x': context canceled");
  EXPECT_TRUE(WorkerGone(run.device));
}

TEST(OpenAppTest, ActivationContextEndsWhenExecuteReturns) {
  RunContext run;
  base::Context seen;
  run.device->activate_app = [&](const base::Context& ctx) {
    seen = ctx;
    return base::Ok();
  };
  ASSERT_TRUE(Build({Text("appName", "com.x")})->Execute(run.ctx).Success);
  ASSERT_TRUE(WorkerGone(run.device));
  EXPECT_TRUE(seen.Done());
  EXPECT_FALSE(run.ctx.Done());
}

TEST(OpenAppTest, ValidateFailures) {
  struct Case {
    std::string id;
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"", {Text("appName", "")}, "command ID is required", "ERROR [Launch] Command ID is required"},
      {"o1",
       {Text("appName", "")},
       "application name is required and must be resolvable",
       "ERROR [Launch] Application name is required and must be resolvable"},
      {"o1",
       {testing::Static("appName", "string", nullptr)},
       "application name is required and must be resolvable",
       "ERROR [Launch] Application name is required and must be resolvable"},
      {"o1",
       {Text("appName", "a"), Number("timeout", 0)},
       "timeout must be greater than 0",
       "ERROR [Launch] Timeout must be greater than 0"},
      {"o1",
       {Text("appName", "a"), Number("timeout", -1)},
       "timeout must be greater than 0",
       "ERROR [Launch] Timeout must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    auto valid = Build(c.properties, c.id)->Validate(run.ctx);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().What(), c.error);
    EXPECT_EQ(run.Lines().back(), c.line);
    EXPECT_THAT(run.device->Calls(), IsEmpty());
  }
}

TEST(OpenAppTest, UnresolvableTimeoutFallsBackTo2000) {
  RunContext run;
  auto cmd = Build({Text("appName", "com.x"), testing::Static("timeout", "number", "soon")});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_THAT(run.Lines(), ::testing::Not(Contains(::testing::HasSubstr("Timeout"))));
  ASSERT_TRUE(cmd->Execute(run.ctx).Success);
  EXPECT_THAT(run.Lines(), Contains("WARN [Launch] Failed to resolve timeout, using default value of 2000ms"));
  EXPECT_TRUE(WorkerGone(run.device));
}

TEST(OpenAppTest, HugeTimeoutSaturates) {
  RunContext run;
  auto cmd = Build({Text("appName", "com.x"), testing::Static("timeout", "number", int64_t{INT64_MAX})});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  ASSERT_TRUE(cmd->Execute(run.ctx).Success);
  EXPECT_TRUE(WorkerGone(run.device));
}

TEST(OpenAppTest, ConstructionError) {
  auto cmd = NewOpenApplicationCommand("o1", "Launch", Raw({}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().What(), "invalid open application command properties: required property missing: appName");
}

}  // namespace
}  // namespace atomic
