// What the workbench binds to its UI, in the fixed order that the UI
// contract names. Binding must not touch the service objects themselves:
// operations use them only when called, and the bridge-describing tool binds
// with no services at all.
#pragma once

#include <string_view>
#include <vector>

#include "internal/platform/webview/bridge.h"
#include "services/app.h"
#include "services/app_services.h"

namespace services {

// The bound objects' names, in bind order.
const std::vector<std::string_view>& BindOrder();

// Binds App and the eleven services, in BindOrder.
void BindAll(webview::Bridge& bridge, App& app, const Services& services);

}  // namespace services
