#include "services/app_main.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "services/bind.h"
#include "utils/builtin_settings.h"
#include "utils/config.h"
#include "utils/error_reporting.h"
#include "utils/logger.h"
#include "utils/sentry_setup.h"

namespace services {

webview::Transport ChooseTransport(const std::vector<std::string>& args,
                                   const std::function<bool()>& display_reachable) {
  const bool asked = std::find(args.begin(), args.end(), "--loopback") != args.end();
  const char* env = std::getenv("BRINDLE_LOOPBACK");
  if (asked || (env != nullptr && std::string_view(env) == "1")) return webview::Transport::kLoopback;
  const bool reachable = display_reachable ? display_reachable() : DisplayReachable();
  return reachable ? webview::Transport::kNative : webview::Transport::kLoopback;
}

webview::WindowOptions MainWindowOptions(App& app, const Services& services, const MainOptions& options,
                                         webview::Transport transport) {
  webview::WindowOptions w;
  w.title = "Tallowmere";
  w.width = 1024;
  w.height = 768;
  w.min_width = 1024;
  w.min_height = 768;
  w.background = webview::Rgba{27, 38, 54, 1};
  w.files = options.files;
  w.transport = transport;
  std::FILE* out = options.out;
  w.on_loopback_ready = [out](const std::string& address) {
    std::fprintf(out, "brindlework: open %s in a browser\n", address.c_str());
    std::fflush(out);
  };
  w.on_startup = [&app, services, create = options.create_client](webview::UiContext& ctx) {
    onStartup(app, services, create, ctx);
  };
  w.on_before_close = [](webview::UiContext& ctx) { return onBeforeClose(ctx); };
  return w;
}

int RunWorkbench(MainOptions options) {
  App app;
  utils::Init();
  Init();
  if (int code = utils::setupSentry(utils::Config().Sentry, options.err); code != 0) return code;
  const bool reporting = utils::Config().Sentry.Enabled;

  const utils::Logger& log = utils::GetLogger();
  log.Info("Starting Quorvel Desktop");
  log.Info("Version: " + std::string(utils::ProgramVersion()));

  const webview::Transport transport = ChooseTransport(options.args, options.display_reachable);
  webview::WindowOptions window = MainWindowOptions(app, Shared(), options, transport);
  webview::Bridge bridge;
  BindAll(bridge, app, Shared());

  int code = 0;
  if (auto ran = options.run_window(window, bridge); !ran) {
    std::fprintf(options.err, "Error: %s\n", ran.error().What().c_str());
    std::fflush(options.err);
    // A window that could not run is a failed start, not a normal end.
    code = 1;
  }
  if (reporting) (void)utils::FlushAllReporters(options.exit_flush);
  return code;
}

}  // namespace services
