// Arbitrary bytes as a condition must never crash or hang the evaluator, and
// any bytes quoted with QuoteString must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/commands/flow/evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (base::Result<flow::Expression> parsed = flow::ParseExpression(text)) {
    base::Result<flow::EvalValue> value = parsed->Evaluate();
    if (value && !std::holds_alternative<bool>(*value)) __builtin_trap();
  }

  (void)flow::ParseDateTime(text);

  // The same quoted text on both sides: always parses, always equal, and the
  // literal gives back the bytes unless they read as a date.
  const std::string quoted = flow::QuoteString(text);
  base::Result<flow::Expression> same = flow::ParseExpression(quoted + " == " + quoted);
  if (!same) __builtin_trap();
  const flow::EvalValue& left = same->Left().value;
  if (std::holds_alternative<std::string>(left) && std::get<std::string>(left) != text) __builtin_trap();
  if (std::holds_alternative<double>(left) && !flow::ParseDateTime(text)) __builtin_trap();
  base::Result<flow::EvalValue> equal = same->Evaluate();
  if (!equal || *equal != flow::EvalValue{true}) __builtin_trap();
  return 0;
}
