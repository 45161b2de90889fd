#include "internal/registry/registry.h"

namespace registry {

// In registration order. Each kind adds its line here, in its place among:
// click, label, end, createVariable, decrementVariable, incrementVariable,
// find_object, open_app, swipe, wait, jump_if, capture_screenshot, read_text,
// input_text, key_press, jump_to, create_variable, variable_operation,
// subroutineCall, log. "end" is built by the label constructor; only
// subroutineCall receives the raw input values (FromConstructorWithInputValues).
std::vector<DefaultCommand> DefaultCommands() { return {}; }

}  // namespace registry
