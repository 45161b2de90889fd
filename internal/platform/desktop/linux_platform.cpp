#include "internal/platform/desktop/linux_platform.h"

#include "internal/platform/desktop/app_identity.h"
#include "internal/platform/desktop/process_check.h"
#include "internal/platform/desktop/std_log.h"
#include "internal/platform/desktop/window_search.h"
#include "internal/platform/desktop/x11/windows.h"
#include "internal/platform/system/process_control.h"

namespace platform::desktop {

base::Status LinuxPlatform::StartApp(const base::Context& ctx, const std::string& path, int index) {
  base::Context limited = ctx.WithTimeout(timings_.start_limit);
  if (auto err = limited.Err()) return base::Fail(*err);
  auto app = GetAppName(path);
  if (!app) return base::Fail(base::Error::Wrap("failed to get app name: ", app.error()));
  auto running = IsProcessRunning(ProcessNameOf(*app));
  if (!running) return base::Fail(base::Error::Wrap("failed to check if app is running: ", running.error()));

  if (!*running) {
    if (auto err = limited.Err()) return base::Fail(*err);
    // Started apart from every context: neither the limit nor the caller's
    // cancellation ends the program.
    auto started = system::StartProgramDetached(path);
    if (!started) return base::Fail(base::Wrapf(started.error(), "failed to start application {}: ", *app));
  }

  auto window = WaitForWindow(limited, *app, timings_.window_wait, timings_.search_pause);
  if (!window) return base::Fail(base::Wrapf(window.error(), "failed to find window for {}: ", *app));
  if (!MoveToMonitor(limited, path, index, kDefaultWindowWidth, kDefaultWindowHeight, timings_)) {
    return base::Fail(base::Errorf("failed to move {} to monitor {}", *app, index));
  }
  return base::Ok();
}

base::Status LinuxPlatform::MoveWindowToMonitor(const base::Context& ctx, const std::string& path, int index) {
  StdLogf("[INFO] MoveWindowToMonitor: Attempting to move '{}' to monitor {}", path, index);
  if (auto err = ctx.Err()) {
    StdLogf("[ERROR] MoveWindowToMonitor: Context cancelled while moving '{}': {}", path, err->What());
    return base::Fail(base::Error::Wrap("[ERROR] MoveWindowToMonitor: Operation cancelled: ", *err));
  }
  auto app = GetAppName(path);
  if (!app) {
    StdLogf("[ERROR] MoveWindowToMonitor: Failed to get base name for '{}': {}", path, app.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] MoveWindowToMonitor: Failed to get application name: ", app.error()));
  }
  StdLogf("[DEBUG] MoveWindowToMonitor: Moving '{}' to monitor {} with default size {}x{}", *app, index,
          kDefaultWindowWidth, kDefaultWindowHeight);
  if (!MoveToMonitor(ctx, path, index, kDefaultWindowWidth, kDefaultWindowHeight, timings_)) {
    std::string text = fmt::format("[ERROR] MoveWindowToMonitor: Failed to move '{}' to monitor {}", *app, index);
    StdLog(text);
    return base::Fail(text);
  }
  StdLogf("[INFO] MoveWindowToMonitor: Successfully moved '{}' to monitor {}", *app, index);
  return base::Ok();
}

base::Result<std::string> LinuxPlatform::GetAppState(const base::Context& ctx, const std::string& path) {
  if (auto err = ctx.Err()) return base::Fail(*err);
  auto app = GetAppName(path);
  if (!app) return base::Fail(base::Error::Wrap("failed to get app name: ", app.error()));
  auto window = WaitForWindow(ctx, *app, timings_.state_wait, timings_.search_pause);
  if (!window) {
    if (window.error().What().find("timeout") != std::string::npos) return std::string("not running");
    return base::Fail(base::Wrapf(window.error(), "failed to find window for {}: ", *app));
  }
  auto state = GetWindowState(*window);
  if (!state) return base::Fail(base::Wrapf(state.error(), "failed to get window state for {}: ", *app));
  if (state->maximized) return std::string("maximized");
  if (state->right - state->left <= 0 || state->bottom - state->top <= 0) return std::string("minimized");
  return std::string("normal");
}

base::Status LinuxPlatform::BringWindowToFront(const base::Context& ctx, const std::string& path) {
  StdLogf("[INFO] BringWindowToFront: Attempting to bring window '{}' to front", path);
  if (auto err = ctx.Err()) {
    StdLogf("[ERROR] BringWindowToFront: Context cancelled while processing '{}': {}", path, err->What());
    return base::Fail(base::Error::Wrap("[ERROR] BringWindowToFront: Operation cancelled: ", *err));
  }
  auto app = GetAppName(path);
  if (!app) {
    StdLogf("[ERROR] BringWindowToFront: Failed to get base name for '{}': {}", path, app.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] BringWindowToFront: Failed to get application name: ", app.error()));
  }
  StdLogf("[DEBUG] BringWindowToFront: Searching for window '{}' with 5s timeout", *app);
  auto window = WaitForWindow(ctx, *app, timings_.front_wait, timings_.search_pause);
  if (!window) {
    StdLogf("[ERROR] BringWindowToFront: Could not find window for '{}': {}", *app, window.error().What());
    return base::Fail(
        base::Wrapf(window.error(), "[ERROR] BringWindowToFront: Failed to find window for '{}': ", *app));
  }
  StdLogf("[DEBUG] BringWindowToFront: Found window handle {:#x} for '{}'", *window, *app);
  auto state = GetWindowState(*window);
  if (!state) {
    StdLogf("[ERROR] BringWindowToFront: Failed to get window state for '{}' (handle {:#x}): {}", *app, *window,
            state.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] BringWindowToFront: Failed to get window state: ", state.error()));
  }
  bool minimized = !state->maximized && (state->right - state->left <= 0 || state->bottom - state->top <= 0);
  if (minimized) {
    StdLogf("[DEBUG] BringWindowToFront: Window '{}' is minimized, attempting to restore", *app);
    if (auto restored = x11::RestoreWindow(*window); !restored) {
      StdLogf("[ERROR] BringWindowToFront: Failed to restore window '{}': {}", *app, restored.error().What());
      return base::Fail(
          base::Error::Wrap("[ERROR] BringWindowToFront: Failed to restore minimized window: ", restored.error()));
    }
    StdLogf("[DEBUG] BringWindowToFront: Successfully restored window '{}', waiting for stability", *app);
    (void)ctx.WaitFor(timings_.settle_pause);
  }
  StdLogf("[DEBUG] BringWindowToFront: Attempting to bring window '{}' to foreground", *app);
  if (auto focused = x11::ActivateWindow(*window); !focused) {
    StdLogf("[ERROR] BringWindowToFront: Failed to set window '{}' as foreground: {}", *app, focused.error().What());
    return base::Fail(
        base::Error::Wrap("[ERROR] BringWindowToFront: Failed to set window as foreground: ", focused.error()));
  }
  StdLogf("[INFO] BringWindowToFront: Successfully brought window '{}' to front", *app);
  return base::Ok();
}

base::Status LinuxPlatform::TerminateApp(const base::Context& ctx, const std::string& path) {
  StdLogf("[INFO] TerminateApp: Attempting to terminate application '{}'", path);
  if (auto err = ctx.Err()) {
    StdLogf("[ERROR] TerminateApp: Context cancelled while terminating '{}': {}", path, err->What());
    return base::Fail(base::Error::Wrap("[ERROR] TerminateApp: Operation cancelled: ", *err));
  }
  auto app = GetAppName(path);
  if (!app) {
    StdLogf("[ERROR] TerminateApp: Failed to get base name for '{}': {}", path, app.error().What());
    return base::Fail(base::Error::Wrap("[ERROR] TerminateApp: Failed to get application name: ", app.error()));
  }
  std::string process = ProcessNameOf(*app);
  StdLogf("[DEBUG] TerminateApp: Searching for processes matching '{}'", process);
  auto pids = GetProcessIDs(process);
  if (!pids) {
    StdLogf("[ERROR] TerminateApp: Failed to get process IDs for '{}': {}", *app, pids.error().What());
    return base::Fail(base::Wrapf(pids.error(), "[ERROR] TerminateApp: Failed to get process IDs for '{}': ", *app));
  }
  if (pids->empty()) {
    StdLogf("[ERROR] TerminateApp: No running processes found for '{}'", process);
    return base::Fail(base::Errorf("[ERROR] TerminateApp: No running process found for '{}'", *app));
  }
  StdLogf("[INFO] TerminateApp: Found {} process(es) to terminate for '{}'", pids->size(), *app);
  for (pid_t pid : *pids) {
    StdLogf("[DEBUG] TerminateApp: Attempting to terminate PID {}", pid);
    if (auto ended = TerminateProcessByID(pid); !ended) {
      StdLogf("[ERROR] TerminateApp: Failed to terminate PID {}: {}", pid, ended.error().What());
      return base::Fail(base::Wrapf(ended.error(), "[ERROR] TerminateApp: Failed to terminate process {}: ", pid));
    }
    StdLogf("[DEBUG] TerminateApp: Successfully terminated PID {}", pid);
  }
  StdLogf("[INFO] TerminateApp: Successfully terminated all processes for '{}'", *app);
  return base::Ok();
}

}  // namespace platform::desktop
