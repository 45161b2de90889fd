// The program's one window: the built-in UI files, the bridge, hooks, and the
// two transports. `Run` blocks until the window closes (native) or the
// loopback server is stopped (UiContext::Quit, or a close request that the
// before-close hook lets through); it answers an error when the window
// framework fails: "webview: cannot open the display" (no or unreachable
// DISPLAY; the loopback transport needs none), "webview: the UI files have
// no index.html", "webview: cannot listen on 127.0.0.1:PORT".
// Call the native `Run` from one thread only, the program's main thread:
// WebKit binds itself to the first thread that uses it.
//
// The UiContext handed to the hooks stays valid for the whole process: a
// service may keep it, and after the window has closed its dialogs answer
// "the window is closed", its events and window operations do nothing.
//
// Both transports give every page the same runtime, `window.bridge`, so the
// front end does not know which one it runs on:
//   bridge.Call(qualifiedName: string, ...args): Promise<any>    "Object.Method"
//   bridge.CallByNumber(id: number, ...args): Promise<any>       the inspector's numbers
//       A failed call rejects with the error's text itself (a string).
//   bridge.EventsOn(name: string, cb: (data?: any) => void): () => void
//       returns a function that removes this one listener
//   bridge.EventsOff(name: string, ...more: string[]): void
//       removes every listener of these names, in the whole page
//   bridge.BrowserOpenURL(url: string): Promise<void>            http(s) only
//   bridge.transport: "native" | "loopback"
// The wire form of calls is "c" + {"id"|"name","args","callbackID"}, answered
// {"result" | "error", "callbackid"}.
//
// Native (GTK 3 + WebKitGTK 4.1): the files are served as app://localhost/...
// over a scheme registered as secure; calls go through a script-message
// handler with reply, each on a worker thread of its own, and are answered
// on the UI thread; events are evaluated in the page on the UI thread. Under
// a display without GPU (no /dev/dri, as under Xvfb) the layer sets
// WEBKIT_DISABLE_COMPOSITING_MODE=1 unless the variable is set already.
//
// Loopback (HTTP on 127.0.0.1): every request needs the per-process token,
// either as the cookie that loading the address from on_loopback_ready sets
// ("/?token=..."), or as the header "X-Bridge-Token"; a request with an
// Origin (or Host) other than the server's own is refused (403). Routes:
//   GET  /...                    the built-in files (unknown path: index.html)
//   POST /_bridge/call           body: one message as above; answer JSON (a
//                                message over the bridge's limit is refused
//                                before it is decoded, on both transports)
//   GET  /_bridge/events         server-sent events, "data: {name, data}"
//   POST /_bridge/upload?dialog=ID&name=FILE   body: the file chosen in the
//                                page's open-file dialog
//   GET  /_bridge/runtime.js     the runtime (every HTML file loads it)
// Dialogs appear in the page (a small modal the runtime draws, marked
// data-bridge-dialog="message" | "file"; the chosen file is uploaded and
// saved as a 0600 file in a private folder, removed when Run returns, and
// its path is the dialog's answer), or are answered by a test beforehand:
//   POST /_test/dialog-answers   body: [{"answer":"Yes"} | {"path":"/x.png"}
//                                | {"path":""} (cancelled) | {"error":"..."}],
//                                queued, taken first come first served by the
//                                next message or open-file dialogs; a message
//                                answer must be one of the dialog's buttons
// A dialog that finds neither a queued answer nor a page connected to the
// event stream fails with "no page is connected to show the dialog".
// Closing a message dialog without a choice answers its cancel button (""
// when it has none), on both transports. OpenUrl on the loopback transport
// records the address and has the page open it (window.open).
//   GET  /_test/state            {"dialogs":[{"kind":"message"|"file",...options}],
//                                 "window":["unminimise","show","always_on_top:true",
//                                 "always_on_top:false","quit"],"event_streams":N,
//                                 "opened_urls":[...]}
//   POST /_test/close            a close request: runs the before-close hook;
//                                answers {"closed": bool}
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  int min_width = 0, min_height = 0;  // 0: no minimum
  Rgba background;
  EmbeddedFiles files;
  // Sent with every built-in file, e.g. {"Content-Security-Policy", "default-src 'self'"}.
  std::vector<std::pair<std::string, std::string>> response_headers;
  Transport transport = Transport::kNative;
  // Loopback: the port to listen on (0: any free port).
  int loopback_port = 0;
  // Loopback: called once the server listens, with the address to open
  // ("http://127.0.0.1:PORT/?token=...").
  std::function<void(const std::string& address)> on_loopback_ready;

  // Run by the framework once the window exists, on a task of its own (the
  // page may still be loading).
  std::function<void(UiContext& context)> on_startup;
  // Asked on the UI thread on every attempt to close the window: true keeps
  // it open. It may show dialogs.
  std::function<bool(UiContext& context)> on_before_close;
  // Run after the window has closed, before `Run` returns.
  std::function<void(UiContext& context)> on_shutdown;

  // Single-instance lock: empty id = none. The lock is a flock on
  // "<id>.lock" and a socket "<id>.sock" (mode 0600) in $XDG_RUNTIME_DIR,
  // else in a folder of the user's own (0700) under the temporary folder.
  // A second launch hands its arguments and working folder to the first
  // (on_second_instance there, on a thread of the layer, one launch after
  // another) and `Run` then answers the error kSecondInstanceHandedOver
  // here, without opening a window (the program then exits with 0).
  std::string single_instance_id;
  std::function<void(const SecondInstance&)> on_second_instance;
  // The arguments handed over; nullopt: this process's own command line
  // without the program name.
  std::optional<std::vector<std::string>> launch_args;
};

// Loopback: when this variable names a folder, the address handed to
// on_loopback_ready is also written, with a line break, to the file
// "<pid>.address" there (mode 0600; an existing file of that name makes
// `Run` fail, as does a folder that cannot be written), and removed when
// `Run` returns. For tests that drive a program which another program
// started with its output discarded.
inline constexpr const char* kLoopbackAddressDirVariable = "BRINDLE_LOOPBACK_ADDRESS_DIR";

inline constexpr std::string_view kSecondInstanceHandedOver = "handed over to the running instance";

// Runs the window loop. `bridge` must outlive the call. Bridge calls still
// running when the window closes are waited for before `Run` returns.
base::Status Run(const WindowOptions& options, const Bridge& bridge);

}  // namespace webview
