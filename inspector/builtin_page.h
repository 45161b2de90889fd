// The inspector's built-in UI files until its front end is built: one page
// that shows the program's name and version through the bridge.
#pragma once

#include "internal/platform/webview/window.h"

namespace inspector {

const webview::EmbeddedFiles& BuiltinPage();

}  // namespace inspector
