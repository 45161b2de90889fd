// The program's one window: the built-in UI files, the bridge, hooks, and the
// two transports. `Run` blocks until the window closes (native) or the
// loopback server is stopped; it answers an error when the window framework
// fails (no display, a UI file table missing).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/ui_context.h"

namespace webview {

// A built-in file table (the front end's dist/ embedded at build time):
// path relative to the root ("index.html", "assets/index-1a2b.js") → bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};
using EmbeddedFiles = std::vector<EmbeddedFile>;

struct Rgba {
  uint8_t r = 255, g = 255, b = 255;
  double a = 1;
};

enum class Transport {
  kNative,    // GTK 3 + WebKitGTK 4.1
  kLoopback,  // HTTP on 127.0.0.1 with a random token, for tests and headless machines
};

struct SecondInstance {
  std::vector<std::string> args;
  std::string working_directory;
};

struct WindowOptions {
  std::string title;
  int width = 1024, height = 768;
  int min_width = 0, min_height = 0;
  Rgba background;
  EmbeddedFiles files;
  Transport transport = Transport::kNative;
  // Loopback: the port to listen on (0: any free port).
  int loopback_port = 0;
  // Loopback: called once the server listens, with the address to open
  // ("http://127.0.0.1:PORT/?token=...").
  std::function<void(const std::string& address)> on_loopback_ready;

  // Run by the framework once the window exists, on a task of its own.
  std::function<void(UiContext& context)> on_startup;
  // Asked on every attempt to close the window: true keeps it open.
  std::function<bool(UiContext& context)> on_before_close;
  std::function<void(UiContext& context)> on_shutdown;

  // Single-instance lock: empty id = none. A second launch hands its
  // arguments and working folder to the first (on_second_instance there)
  // and `Run` then answers kSecondInstanceHandedOver here.
  std::string single_instance_id;
  std::function<void(const SecondInstance&)> on_second_instance;
};

inline constexpr std::string_view kSecondInstanceHandedOver = "handed over to the running instance";

// Runs the window loop. `bridge` must outlive the call.
base::Status Run(const WindowOptions& options, const Bridge& bridge);

}  // namespace webview
