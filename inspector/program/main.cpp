// Scoutlet, the inspector: opens the launch token from the workbench, sets
// up its four services and shows its window until it is closed.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inspector/app.h"
#include "inspector/console_log.h"
#include "inspector/frontend/builtin_files.h"
#include "inspector/launch.h"
#include "inspector/services.h"
#include "internal/platform/webview/window.h"

bool DisplayReachable();  // display.cpp: Xlib stays out of this file

namespace {

// The window needs a reachable X display; without one (or when asked, for
// tests) the same UI is served over the loopback transport.
bool UseLoopback() {
  const char* forced = std::getenv("SCOUTLET_LOOPBACK");
  if (forced != nullptr && std::string(forced) == "1") return true;
  return !DisplayReachable();
}

// The style nonce the built page names (<meta name="style-nonce"
// content="...">, base64), so the header's policy admits the same style
// elements as the page's own; empty when the page names none.
std::string StyleNonce(const webview::EmbeddedFiles& files) {
  constexpr std::string_view kMeta = "<meta name=\"style-nonce\" content=\"";
  for (const auto& file : files) {
    if (file.path != "index.html") continue;
    const auto at = file.bytes.find(kMeta);
    if (at == std::string_view::npos) return {};
    const auto begin = at + kMeta.size();
    const auto end = file.bytes.find('"', begin);
    if (end == std::string_view::npos) return {};
    std::string nonce(file.bytes.substr(begin, end - begin));
    const bool base64 = !nonce.empty() && std::all_of(nonce.begin(), nonce.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=';
    });
    return base64 ? nonce : std::string();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  namespace u = internal::utils;
  inspector::BlockShutdownSignals();
  const u::Logger logger = inspector::NewConsoleLogger();
  logger.Info("Starting Scoutlet");

  std::vector<std::string> args(argv + 1, argv + argc);
  inspector::ParsedCommandLine parsed = inspector::ParseCommandLine(args);
  if (!parsed.line) return parsed.exit_code;
  auto token = inspector::ResolveToken(parsed.line->config_token);
  if (!token) {
    logger.Fatal("Failed to read the launch token", {u::Err(token.error())});
    return 1;
  }
  auto config = inspector::parseConfig(*token, logger);
  if (!config) {
    logger.Fatal("Failed to open the launch configuration", {u::Err(config.error())});
    return 1;
  }

  // Never destroyed (held by statics, so no leak is reported): delayed
  // clean-ups and signal waiters may still run while the process ends.
  static auto* services_holder = new inspector::Services();
  auto& services = *services_holder;
  inspector::ServiceOptions options;
  options.logger = logger;
  options.device_link_logger = inspector::NewConsoleLogger();
  if (auto st = inspector::InitServices(&*config, services, std::move(options)); !st) {
    logger.Fatal("Failed to set up the services", {u::Err(st.error())});
    return 1;
  }

  static auto* app_holder = new inspector::App(services, logger);
  auto& app = *app_holder;
  webview::Bridge bridge;
  app.Bind(bridge);

  webview::WindowOptions window;
  window.title = inspector::kWindowTitle;
  window.width = 1024;
  window.height = 768;
  window.background = {27, 38, 54, 1};
  window.files = inspector_frontend::BuiltinFiles();
  // Only the UI's own script and style sheet, and style elements with the
  // page's nonce (the dialog's and the lists' own); pictures also as data:
  // and blob:.
  const std::string nonce = StyleNonce(window.files);
  const std::string style_src = nonce.empty() ? "'self'" : "'self' 'nonce-" + nonce + "'";
  window.response_headers = {
      {"Content-Security-Policy", "default-src 'self'; script-src 'self'; style-src " + style_src +
                                      "; img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; "
                                      "base-uri 'self'; form-action 'self'"}};
  window.transport = UseLoopback() ? webview::Transport::kLoopback : webview::Transport::kNative;
  window.on_loopback_ready = [](const std::string& address) {
    std::printf("Scoutlet: open %s in a browser\n", address.c_str());
    std::fflush(stdout);
  };
  window.on_startup = [&app](webview::UiContext& ctx) { app.StartHook(ctx); };
  window.on_before_close = [&app](webview::UiContext&) { return app.OnBeforeClose(); };
  window.on_shutdown = [&app](webview::UiContext&) { app.OnShutdown(); };
  window.single_instance_id = inspector::kInstanceId;
  window.on_second_instance = [&app](const webview::SecondInstance& second) {
    app.onSecondInstanceLaunch(second.args, second.working_directory);
  };
  // A token read from standard input is handed over in its place, so the
  // running inspector can adopt it (over the user's own socket, never a
  // command line).
  std::vector<std::string> handed = args;
  for (size_t i = 0; i + 1 < handed.size(); ++i) {
    if ((handed[i] == "--config-token" || handed[i] == "-config-token") && handed[i + 1] == "-") handed[i + 1] = *token;
  }
  for (auto& a : handed) {
    if (a == "--config-token=-" || a == "-config-token=-") a = a.substr(0, a.size() - 1) + *token;
  }
  window.launch_args = handed;

  base::Status ran = webview::Run(window, bridge);
  if (!ran) {
    if (ran.error().What() == webview::kSecondInstanceHandedOver) {
      logger.Info("Handed over to the running Scoutlet");
      return 0;
    }
    logger.Fatal("The window failed", {u::Err(ran.error())});
    return 1;
  }
  return 0;
}
