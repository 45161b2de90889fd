// brindlework-describe-bridge: binds exactly what the workbench binds and
// prints the bridge's description (every bound operation with its
// parameters and result type) as JSON on standard output. No service is
// made: binding does not touch them.
#include <cstdio>
#include <string>

#include "services/app.h"
#include "services/app_services.h"
#include "services/bind.h"

int main() {
  services::App app;
  services::Services none;
  webview::Bridge bridge;
  services::BindAll(bridge, app, none);
  const std::string text = bridge.Describe().dump(2) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
