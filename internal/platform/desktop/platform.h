// The desktop device's back-end for applications: start, state, placement,
// focus and termination of programs on this desktop, given the full path
// of the program's executable.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace platform::desktop {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual base::Status BringWindowToFront(const base::Context& ctx, const std::string& path) = 0;
  // "not running", "maximized", "minimized" or "normal".
  virtual base::Result<std::string> GetAppState(const base::Context& ctx, const std::string& path) = 0;
  virtual base::Status MoveWindowToMonitor(const base::Context& ctx, const std::string& path, int index) = 0;
  virtual base::Status StartApp(const base::Context& ctx, const std::string& path, int index) = 0;
  virtual base::Status TerminateApp(const base::Context& ctx, const std::string& path) = 0;
};

}  // namespace platform::desktop
