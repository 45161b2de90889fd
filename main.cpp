// brindlework, the workbench: settings, services, error reporting, then the
// window with the built-in UI until it closes. On a machine without a
// reachable display (or with --loopback, or BRINDLE_LOOPBACK=1) the same UI
// is served on 127.0.0.1 and the address to open is printed on one line.
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/webview/window.h"
#include "services/app_main.h"

#ifdef BRINDLE_HAVE_FRONTEND
#include "frontend/builtin_files.h"
#endif

int main(int argc, char** argv) {
  services::MainOptions options;
  options.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  options.run_window = [](const webview::WindowOptions& window, const webview::Bridge& bridge) {
    return webview::Run(window, bridge);
  };
#ifdef BRINDLE_HAVE_FRONTEND
  options.files = frontend::BuiltinFiles();
#endif
  options.create_client = services::DefaultClientFactory();
  return services::RunWorkbench(std::move(options));
}
