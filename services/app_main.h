// The workbench program's start-up, window and exit, as `main` runs them.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/window.h"
#include "services/app.h"
#include "services/app_services.h"

namespace services {

using WindowRunner = std::function<base::Status(const webview::WindowOptions&, const webview::Bridge&)>;

struct MainOptions {
  // The program's arguments after its name.
  std::vector<std::string> args;
  WindowRunner run_window;  // webview::Run in the program
  webview::EmbeddedFiles files;  // the built-in UI
  ApiClientFactory create_client;
  // Whether an X display can be opened; default: try DISPLAY.
  std::function<bool()> display_reachable;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::chrono::milliseconds exit_flush{std::chrono::seconds(2)};
};

// Native when a display is reachable; the loopback transport when the
// option "--loopback" is given, BRINDLE_LOOPBACK is "1", or no display can
// be opened (DISPLAY unset or unreachable).
webview::Transport ChooseTransport(const std::vector<std::string>& args,
                                   const std::function<bool()>& display_reachable);

// Opens $DISPLAY for a moment.
bool DisplayReachable();

// The main window: "Tallowmere", 1024 x 768 and at least that, background
// 27/38/54/1, the built-in files, the start and before-close hooks, no
// shutdown hook and no single-instance lock. On the loopback transport the
// address to open is printed on `out` on one line.
webview::WindowOptions MainWindowOptions(App& app, const Services& services, const MainOptions& options,
                                         webview::Transport transport);

// Start-up, the window loop and exit; answers the exit code. Settings that
// cannot be read end the process with 1 (message on standard output), so
// does an error-reporting set-up that fails (message on `err`); a window
// loop that fails prints "Error: <text>" on `err` and answers 1; otherwise 0
// once the window has closed and pending reports have been flushed (at most
// `exit_flush`, only when reporting is enabled). Device runs still in
// progress are not stopped: they end with the process.
int RunWorkbench(MainOptions options);

}  // namespace services
