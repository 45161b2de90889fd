// `jump_if`: compares two values with one of six operators and continues the
// program at the command that `target_block_id` names when the comparison
// holds; otherwise the program goes on with the next command. The comparison
// is written as an infix expression and handed to the condition evaluator.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"
#include "pkg/types/value.h"

namespace flow {

// The operators jump_if accepts, compared as exact texts.
inline constexpr std::array<std::string_view, 6> kJumpIfOperators = {"==", "!=", ">", "<", ">=", "<="};

struct JumpIfParams {
  types::Value LeftValue;
  types::Value RightValue;
  std::string Operator;
  // May be empty: a true condition then continues with the next command.
  std::string target_block_id;
  // The evaluated comparison.
  bool Result = false;
};

// Validate resolves both operands, the operator and the target, and
// evaluates the condition, all of it kept for the Execute that follows.
// Execute: a result asking for the jump when the condition holds, else a plain
// success; the cache is dropped on the way out.
class JumpIfCommand : public core::ResolvingCommand<JumpIfParams> {
 public:
  JumpIfCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // "JumpIfCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<JumpIfParams> resolveJumpIfParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<JumpIfParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const JumpIfParams& p,
                             const core::CommandLog& log) override;
};

// Fails with "invalid jumpIf command properties: <cause>".
base::Result<std::shared_ptr<JumpIfCommand>> NewJumpIfCommand(const std::string& id, const std::string& name,
                                                              const core::RawProperties& rawProperties,
                                                              types::ErrorAction errorAction,
                                                              std::string errorTargetBlockId, int64_t maxRetries,
                                                              std::chrono::nanoseconds retryInterval);

// One operand as the evaluator reads it: absent as null; integers in decimal;
// floats in plain notation without exponent (2, 0.1, 0.000001); a text that
// reads in full as a float (42, -5, +5, 1e5, Inf) unchanged, so that text read
// from the screen compares as a number; any other text quoted with its
// backslashes and quotes escaped; true or false; anything else in its
// default form.
std::string formatOperand(const types::Value& value);

// "<left> <operator> <right>", each operand by formatOperand.
std::string formatExpression(const types::Value& left, std::string_view op, const types::Value& right);

}  // namespace flow
