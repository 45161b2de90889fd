// The launcher of the engine's tool programs (ADB, the OCR program): a child
// with no console window, bound to a cancellation context, its standard
// streams on the null device until the caller points them elsewhere.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"

namespace internal::utils {

inline constexpr char kNullDevice[] = "/dev/null";

// A prepared, unstarted command for `program_path` (a name without "/" is
// looked up on PATH when it starts) and `args`, bound to `ctx`: the context's
// end kills the running child, and a start after it has ended fails with its
// error. osApplyNoWindow has been applied. Never fails: a program that cannot
// be found is reported by Start. The caller may replace the streams, then
// starts and waits for it itself.
base::Command ExecuteProcessNoWindowWithCtx(const base::Context& ctx, const std::string& program_path,
                                            const std::vector<std::string>& args);

// Asks for no window and binds standard input, output and error to one
// handle on the null device, which the command owns. When `null_device`
// cannot be opened the streams are left as they were.
base::Command& osApplyNoWindow(base::Command& command, const char* null_device = kNullDevice);

}  // namespace internal::utils
