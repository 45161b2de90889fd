// What the two transports share. Internal to this folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/platform/webview/window.h"

namespace webview::internal {

base::Status RunLoopback(const WindowOptions& options, const Bridge& bridge);
base::Status RunNative(const WindowOptions& options, const Bridge& bridge);

// Opens an http(s) address in the user's browser (xdg-open, no shell).
base::Status OpenInBrowser(std::string_view url);
// Refuses everything but plain http(s) addresses: a page must not steer the
// desktop's opener at files or other programs' schemes.
base::Status CheckBrowserUrl(std::string_view url);

// The buttons a message dialog shows: the given ones, else its kind's usual
// ("Yes", "No" for a question, else "OK"). An unknown type is an error; an
// empty one is "info".
base::Result<std::vector<std::string>> DialogButtons(const MessageDialogOptions& options);

// Services keep the UI context they were given for the whole process, and
// their threads may emit after the window has closed: a closed window's
// context is kept here, answering every call as closed, instead of freed.
void Retire(std::shared_ptr<UiContext> context);

// Random bytes from the system's source, as lower-case hex.
base::Result<std::string> RandomHex(size_t bytes);

}  // namespace webview::internal
