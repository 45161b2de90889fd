// scoutlet-describe-bridge: binds exactly what Scoutlet binds, with no
// service made (binding only keeps their addresses), and prints the bridge's
// description (every bound operation with its number, parameters and result
// type) as JSON on standard output. The UI's typed client is generated from
// it at build time, so its numbers are always the program's own.
#include <cstdio>
#include <string>

#include "inspector/app.h"
#include "inspector/services.h"
#include "internal/platform/webview/bridge.h"

int main() {
  inspector::Services none;
  inspector::App app(none, internal::utils::Logger());
  webview::Bridge bridge;
  app.Bind(bridge);
  const std::string text = bridge.Describe().dump(2) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
