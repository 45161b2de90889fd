// "Stop this run after N ms", for tests of what a stop does to work under
// way: cancels the context from a thread of its own after the pause.
#pragma once

#include <chrono>
#include <thread>

#include "base/context.h"

namespace base::testing {

// Returns at once; `ctx` (a cancellable context, shared by copy) is
// cancelled `after` from now. The thread is detached: it holds only its
// copy of the context, so it may outlive the test body.
inline void StopAfter(const base::Context& ctx, std::chrono::milliseconds after) {
  std::thread([ctx, after] {
    std::this_thread::sleep_for(after);
    ctx.Cancel();
  }).detach();
}

}  // namespace base::testing
