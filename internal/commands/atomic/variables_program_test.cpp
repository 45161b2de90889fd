// The variable and log commands together in a program run by the real
// interpreter over its own store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "internal/commands/atomic/counter_variables.h"
#include "internal/commands/atomic/label.h"
#include "internal/commands/atomic/log.h"
#include "internal/commands/atomic/testing/variables_context.h"
#include "internal/commands/atomic/user_create_variable.h"
#include "internal/commands/atomic/variable_operation.h"
#include "internal/engine/processor.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/utils/logger.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;
using testing::Raw;
using testing::ReferenceSource;
using testing::Static;
using testing::VariableSource;

// The retry interval given to every factory here.
constexpr auto kNoWait = std::chrono::nanoseconds(0);

// Turns the factories' differing results into the common command pointer, so commands of several
// types fit in one list. A failed construction is recorded as a test failure and gives null.
template <typename T>
std::shared_ptr<types::Command> Must(base::Result<std::shared_ptr<T>> cmd) {
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

// Keeps only what a user would see, in the order logged. The level is a field of its own here, so
// the messages carry no "USER" prefix.
std::vector<std::string> UserLines(const engine::testing::RecordingLogger& log) {
  std::vector<std::string> lines;
  for (const auto& line : log.Lines()) {
    if (line.level == "USER") lines.push_back(line.message);
  }
  return lines;
}

// The order of the commands matters: each variable is created before it is changed, and changed
// before it is logged. `total` goes from 5 to 5 + 2 = 7; `count` is created without a starting
// value and stands at 1 after one increment. The first log command reads the output "value" of the
// block "total", not the variable, so it prints 7 only because the operation rewrote that output
// too.
TEST(VariablesProgramTest, CreateComputeCountAndLog) {
  const types::CommandList program = {
      // Named after itself, so its published output is the variable's block.
      Must(NewUserCreateVariableCommand(
          "total", "Start",
          Raw({Static("variableName", "string", "total"), Static("variableType", "string", "number"),
               Static("initialValue", "number", 5.0)}),
          "stop", "", 1, kNoWait)),
      Must(NewLabelCommand("loop", "Loop", Raw({}), "stop", "", 1, kNoWait)),
      Must(NewVariableOperationCommand(
          "op1", "Add",
          Raw({Static("value", "number", 2.0), VariableSource("variable", "string", "total", "total"),
               Static("operation", "string", "add")}),
          "stop", "", 1, kNoWait)),
      Must(NewCreateVariableCommand("cv1", "Counter", Raw({Static("variableName", "string", "count")}), "stop", "", 1,
                                    kNoWait)),
      Must(NewIncrementVariableByCommand(
          "inc1", "Bump", Raw({Static("variableName", "string", "count"), Static("incrementValue", "number", 1.0)}),
          "stop", "", 1, kNoWait)),
      Must(NewLogCommand(
          "log1", "Say",
          Raw({Static("message", "string", "Total"), ReferenceSource("variable", "string", "total", "value")}), "stop",
          "", 1, kNoWait)),
      Must(NewLogCommand("log2", "Say",
                         Raw({Static("message", "string", "Count"), VariableSource("variable", "string", "count")}),
                         "stop", "", 1, kNoWait)),
      Must(NewLabelCommand("end", "End", Raw({}), "stop", "", 1, kNoWait)),
  };
  // The test keeps its own pointer to the logger it shares with the processor, so the lines can be
  // read after the run.
  auto log = std::make_shared<engine::testing::RecordingLogger>();
  auto processor = engine::Processor::NewProcessor(nullptr, log, nullptr, internal::utils::Logger());
  auto status = processor->Execute(base::Context::Background().WithCancel(), program);
  // Stops here with the run's error, since the checks below mean nothing for a program that broke
  // off.
  ASSERT_TRUE(status) << status.error().What();

  // The match is exact, so it also shows that creating, incrementing and passing a label write no
  // user line.
  EXPECT_THAT(UserLines(*log),
              ElementsAre("[Add] \u2705 Variable 'total' updated: 5 \u2192 7 (add)", "Total - 7", "Count - 1"));
  // The tags show that the kinds survive the run: the total is still a float although it is
  // printed as "7", and the counter is an integer.
  EXPECT_EQ(processor->Storage()->GetVariable("total"), (types::TypedValue{types::kStorageFloat, 7.0}));
  EXPECT_EQ(processor->Storage()->GetVariable("count"), (types::TypedValue{types::kStorageInt, int64_t{1}}));
}

// Incrementing does not create a variable, so "ghost", which nothing defines, is an error, and
// with the action "stop" it becomes the result of the whole run.
TEST(VariablesProgramTest, AFailingCommandEndsTheRunWithItsError) {
  const types::CommandList program = {
      Must(NewIncrementVariableByCommand(
          "inc1", "Bump", Raw({Static("variableName", "string", "ghost"), Static("incrementValue", "number", 1.0)}),
          "stop", "", 1, kNoWait)),
  };
  auto log = std::make_shared<engine::testing::RecordingLogger>();
  auto processor = engine::Processor::NewProcessor(nullptr, log, nullptr, internal::utils::Logger());
  auto status = processor->Execute(base::Context::Background().WithCancel(), program);
  ASSERT_FALSE(status);
  // The command's own message comes last, behind one prefix naming the command by its identifier
  // and a general one in front of that.
  EXPECT_EQ(status.error().What(),
            "command execution failed: command execution failed for inc1: variable ghost does not exist");
}

}  // namespace
}  // namespace atomic
