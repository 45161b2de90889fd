#include "internal/engine/program.h"

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "pkg/types/command.h"

namespace engine {
namespace {

// Only the identifier matters to a program.
class IdCommand : public types::Command {
 public:
  explicit IdCommand(std::string id) : id_(std::move(id)) {}
  base::Status Cleanup(const types::ExecutionContext&) override { return base::Ok(); }
  types::ExecutionResult Execute(const types::ExecutionContext&) override { return {}; }
  std::shared_ptr<const types::ErrorConfig> GetErrorConfig() const override { return nullptr; }
  base::Result<types::InputArgumentMap> GetInputArguments(const types::ExecutionContext&) override {
    return types::InputArgumentMap{};
  }
  std::string ID() const override { return id_; }
  types::PropertyMap Properties() const override { return {}; }
  types::CommandType Type() const override { return "fake"; }
  base::Status Validate(const types::ExecutionContext&) override { return base::Ok(); }

 private:
  std::string id_;
};

types::CommandList List(std::initializer_list<const char*> ids) {
  types::CommandList list;
  for (const char* id : ids) list.push_back(std::make_shared<IdCommand>(id));
  return list;
}

TEST(ProgramTest, WalksTheListAndEndsPastItsEnd) {
  Program program;
  ASSERT_TRUE(program.Load(List({"a", "b"})));
  EXPECT_EQ(program.GetPC(), 0);
  EXPECT_EQ((*program.CurrentCommand())->ID(), "a");
  ASSERT_TRUE(program.Advance());
  EXPECT_EQ((*program.CurrentCommand())->ID(), "b");
  EXPECT_FALSE(program.IsFinished());
  ASSERT_TRUE(program.Advance());
  EXPECT_TRUE(program.IsFinished());
  auto current = program.CurrentCommand();
  ASSERT_FALSE(current);
  EXPECT_EQ(current.error().What(), "program counter out of bounds");
  program.Reset();
  EXPECT_EQ(program.GetPC(), 0);
}

TEST(ProgramTest, EmptyProgramIsFinishedAtOnce) {
  Program program;
  EXPECT_TRUE(program.IsFinished());
  ASSERT_TRUE(program.Load({}));
  EXPECT_TRUE(program.IsFinished());
  EXPECT_FALSE(program.CurrentCommand());
}

TEST(ProgramTest, JumpsToTheLaterOfTwoEqualIdentifiers) {
  Program program;
  ASSERT_TRUE(program.Load(List({"x", "dup", "y", "dup"})));
  ASSERT_TRUE(program.JumpToLabel("dup"));
  EXPECT_EQ(program.GetPC(), 3);
  ASSERT_TRUE(program.JumpToLabel("x"));
  EXPECT_EQ(program.GetPC(), 0);
}

TEST(ProgramTest, UnknownLabelFailsAndKeepsTheCounter) {
  Program program;
  ASSERT_TRUE(program.Load(List({"a", "b"})));
  ASSERT_TRUE(program.Advance());
  auto st = program.JumpToLabel("nowhere");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "label not found: nowhere");
  EXPECT_EQ(program.GetPC(), 1);
}

TEST(ProgramTest, LoadRestartsAtTheFirstCommand) {
  Program program;
  ASSERT_TRUE(program.Load(List({"a", "b"})));
  ASSERT_TRUE(program.Advance());
  ASSERT_TRUE(program.Load(List({"a", "b"})));
  EXPECT_EQ(program.GetPC(), 0);
  EXPECT_EQ(program.Size(), 2);
}

}  // namespace
}  // namespace engine
