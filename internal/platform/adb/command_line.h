// The command lines the device runs. Every command goes to the device as
// "exec:" and a line that the device's shell reads back into exactly the
// command word and arguments we meant, so text from a macro never becomes
// shell syntax. The ADB server aborts (ending every mobile run of the
// machine) on a service string of 4096 bytes or more, so no line may make one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform::adb {

// The longest service string the ADB server takes.
inline constexpr size_t kMaxServiceLength = 4095;
// What every device command's service string begins with.
inline constexpr std::string_view kExecService = "exec:";

// `arg` as one word of the device's shell: bare when it is non-empty and
// made only of ASCII letters, digits and "@%+=:,./-_", else in single
// quotes with each "'" written as "'\''".
std::string QuoteArg(std::string_view arg);

// The command word unchanged, then each argument quoted after one blank.
// Fails with "command cannot be empty" for an empty or blank word.
base::Result<std::string> BuildCommandLine(std::string_view command, const std::vector<std::string>& args);

// The service string that runs `line` on the device; fails when the ADB
// server could not take it.
base::Result<std::string> ExecService(std::string_view line);

// Splits `text` into pieces that, typed one after another, type `text`, each
// small enough that QuoteArg(piece) takes at most `max_quoted` bytes. Cuts
// fall on UTF-8 character boundaries and never between the "%" and "s" of
// "%s", which the device's "input text" types as a blank. An empty text is
// one empty piece.
std::vector<std::string> SplitText(std::string_view text, size_t max_quoted);

}  // namespace platform::adb
