// The Platform of this desktop: programs found by name in the process
// table, their windows by title through the window manager, placed on a
// display at a default size scaled for the screen's DPI. Holds nothing
// between calls; the desktop device serialises them.
#pragma once

#include <chrono>
#include <string>

#include "internal/platform/desktop/platform.h"

namespace platform::desktop {

// The default size of a placed window that is not maximized.
inline constexpr int kDefaultWindowWidth = 800;
inline constexpr int kDefaultWindowHeight = 600;

struct PlatformTimings {
  // The whole of StartApp.
  base::Clock::duration start_limit = std::chrono::seconds(30);
  // The window search of StartApp and of placement.
  base::Clock::duration window_wait = std::chrono::seconds(10);
  // The window search of BringWindowToFront.
  base::Clock::duration front_wait = std::chrono::seconds(5);
  // The window search of GetAppState.
  base::Clock::duration state_wait = std::chrono::seconds(2);
  // Between window-search passes.
  base::Clock::duration search_pause = std::chrono::milliseconds(500);
  // After focusing a window and after restoring one.
  base::Clock::duration settle_pause = std::chrono::milliseconds(100);
};

class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(PlatformTimings timings = {}) : timings_(timings) {}

  base::Status BringWindowToFront(const base::Context& ctx, const std::string& path) override;
  base::Result<std::string> GetAppState(const base::Context& ctx, const std::string& path) override;
  base::Status MoveWindowToMonitor(const base::Context& ctx, const std::string& path, int index) override;
  base::Status StartApp(const base::Context& ctx, const std::string& path, int index) override;
  base::Status TerminateApp(const base::Context& ctx, const std::string& path) override;

 private:
  PlatformTimings timings_;
};

// Places the program's window on display `index`: at the display's top-left
// corner, the display's size when maximized (and maximized again after),
// else `width` x `height`, each scaled for DPI. Reports only success; the
// reasons of a failure go to the standard-error log.
bool MoveToMonitor(const base::Context& ctx, const std::string& path, int index, int width, int height,
                   const PlatformTimings& timings);

}  // namespace platform::desktop
