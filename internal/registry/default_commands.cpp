#include "internal/registry/registry.h"

#include "internal/commands/atomic/capture_screenshot.h"
#include "internal/commands/atomic/click.h"
#include "internal/commands/atomic/counter_variables.h"
#include "internal/commands/atomic/find_object.h"
#include "internal/commands/atomic/input_text.h"
#include "internal/commands/atomic/key_press.h"
#include "internal/commands/atomic/label.h"
#include "internal/commands/atomic/log.h"
#include "internal/commands/atomic/open_app.h"
#include "internal/commands/atomic/read_text.h"
#include "internal/commands/atomic/swipe.h"
#include "internal/commands/atomic/user_create_variable.h"
#include "internal/commands/atomic/variable_operation.h"
#include "internal/commands/atomic/wait.h"
#include "internal/commands/flow/jump.h"
#include "internal/commands/flow/jump_if.h"
#include "internal/commands/flow/subroutine_call.h"

namespace registry {

// In registration order. Each kind adds its line here, in its place among:
// click, label, end, createVariable, decrementVariable, incrementVariable,
// find_object, open_app, swipe, wait, jump_if, capture_screenshot, read_text,
// input_text, key_press, jump_to, create_variable, variable_operation,
// subroutineCall, log. "end" is built by the label constructor; only
// subroutineCall receives the raw input values (FromConstructorWithInputValues).
std::vector<DefaultCommand> DefaultCommands() { return DefaultCommands(atomic::Vision{}); }

std::vector<DefaultCommand> DefaultCommands(const atomic::Vision& vision) {
  // The image commands' constructors with `vision` bound last.
  auto withVision = [&vision](auto constructor) {
    return FromConstructor([constructor, vision](const std::string& id, const std::string& name,
                                                 const core::RawProperties& rawProperties,
                                                 types::ErrorAction errorAction, std::string errorTargetBlockId,
                                                 int64_t maxRetries, std::chrono::nanoseconds retryInterval) {
      return constructor(id, name, rawProperties, std::move(errorAction), std::move(errorTargetBlockId), maxRetries,
                         retryInterval, vision);
    });
  };
  return {
      {types::kCommandClick, FromConstructor(atomic::NewClickCommand)},
      {types::kCommandLabel, FromConstructor(atomic::NewLabelCommand)},
      {types::kCommandEnd, FromConstructor(atomic::NewLabelCommand)},
      {types::kCommandCreateVariable, FromConstructor(atomic::NewCreateVariableCommand)},
      {types::kCommandDecrementVariable, FromConstructor(atomic::NewDecrementVariableByCommand)},
      {types::kCommandIncrementVariable, FromConstructor(atomic::NewIncrementVariableByCommand)},
      {types::kCommandFindObject,
       withVision([](auto&&... args) { return atomic::NewFindObjectCommand(std::forward<decltype(args)>(args)...); })},
      {types::kCommandOpenApp, FromConstructor(atomic::NewOpenApplicationCommand)},
      {types::kCommandSwipe, FromConstructor(atomic::NewSwipeCommand)},
      {types::kCommandWait, FromConstructor(atomic::NewWaitCommand)},
      {types::kCommandJumpIf, FromConstructor(flow::NewJumpIfCommand)},
      {types::kCommandCaptureScreenshot, withVision([](auto&&... args) {
         return atomic::NewCaptureImageCommand(std::forward<decltype(args)>(args)...);
       })},
      {types::kCommandReadText,
       withVision([](auto&&... args) { return atomic::NewReadTextCommand(std::forward<decltype(args)>(args)...); })},
      {types::kCommandInputText, FromConstructor(atomic::NewInputTextCommand)},
      {types::kCommandKeyPress, FromConstructor(atomic::NewKeyPressCommand)},
      {types::kCommandJumpTo, FromConstructor(flow::NewJumpCommand)},
      {types::kCommandUserCreateVariable, FromConstructor(atomic::NewUserCreateVariableCommand)},
      {types::kCommandVariableOperation, FromConstructor(atomic::NewVariableOperationCommand)},
      {types::kCommandSubroutineCall, FromConstructorWithInputValues(flow::NewSubRoutineCommand)},
      {types::kCommandLog, FromConstructor(atomic::NewLogCommand)},
  };
}

}  // namespace registry
