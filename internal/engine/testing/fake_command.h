// A command for interpreter tests whose every step is a replaceable function
// and which counts how often each step ran.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "pkg/types/command.h"
#include "pkg/types/execution_result.h"

namespace engine::testing {

class FakeCommand : public types::Command {
 public:
  using StepFn = std::function<base::Status(const types::ExecutionContext&)>;
  using ExecuteFn = std::function<types::ExecutionResult(const types::ExecutionContext&)>;
  using ArgumentsFn = std::function<base::Result<types::InputArgumentMap>(const types::ExecutionContext&)>;

  explicit FakeCommand(std::string id, types::CommandType type = "fake") : id_(std::move(id)), type_(std::move(type)) {}

  base::Status Cleanup(const types::ExecutionContext& ctx) override {
    ++cleanups;
    return cleanup ? cleanup(ctx) : base::Ok();
  }
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override {
    ++executes;
    return execute ? execute(ctx) : types::NewExecutionResult();
  }
  std::shared_ptr<const types::ErrorConfig> GetErrorConfig() const override { return nullptr; }
  base::Result<types::InputArgumentMap> GetInputArguments(const types::ExecutionContext& ctx) override {
    ++argument_calls;
    return arguments ? arguments(ctx) : types::InputArgumentMap{};
  }
  std::string ID() const override { return id_; }
  types::PropertyMap Properties() const override { return properties; }
  types::CommandType Type() const override { return type_; }
  base::Status Validate(const types::ExecutionContext& ctx) override {
    ++validates;
    return validate ? validate(ctx) : base::Ok();
  }

  StepFn validate;
  ExecuteFn execute;
  StepFn cleanup;
  ArgumentsFn arguments;
  types::PropertyMap properties;

  std::atomic<int> validates = 0;
  std::atomic<int> executes = 0;
  std::atomic<int> cleanups = 0;
  std::atomic<int> argument_calls = 0;

 private:
  std::string id_;
  types::CommandType type_;
};

inline std::shared_ptr<FakeCommand> Plain(std::string id) { return std::make_shared<FakeCommand>(std::move(id)); }

inline std::shared_ptr<FakeCommand> JumpTo(std::string id, std::string target) {
  auto c = std::make_shared<FakeCommand>(std::move(id), "jump_to");
  c->execute = [target = std::move(target)](const types::ExecutionContext&) {
    return types::NewExecutionResult(types::WithJumpToLabel(target));
  };
  return c;
}

inline std::shared_ptr<FakeCommand> Call(std::string id, std::string subroutine) {
  auto c = std::make_shared<FakeCommand>(std::move(id), "subroutineCall");
  c->execute = [subroutine = std::move(subroutine)](const types::ExecutionContext&) {
    return types::NewExecutionResult(types::WithCallSubroutine(subroutine));
  };
  return c;
}

inline std::shared_ptr<FakeCommand> Failing(std::string id, std::string error) {
  auto c = std::make_shared<FakeCommand>(std::move(id));
  c->execute = [error = std::move(error)](const types::ExecutionContext&) {
    return types::NewExecutionResult(types::WithError(base::Error(error)));
  };
  return c;
}

}  // namespace engine::testing
