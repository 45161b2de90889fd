// The messages both transports carry between the page's runtime (runtime.js
// in runtime.cpp) and the program. Internal to this folder.
//
// Page → program, one text each:
//   "c" + {"id": N | "name": "Object.Method", "args": [...], "callbackID": "N-xyz"}
//       answered {"result": value, "callbackid": ...} or {"error": text, "callbackid": ...}
//   "r" + {"op": "...", ...}   a service of the layer itself (open an address,
//       a dialog's answer on the loopback transport), answered the same way.
// Program → page: an event {"name": ..., "data": value} (no "data" without a
// payload). Names starting with "__bridge:" are the runtime's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/window.h"

namespace webview::protocol {

inline constexpr std::string_view kRuntimeEventPrefix = "__bridge:";

// Handles an "r" message's decoded object; answers its result.
using RuntimeHandler = std::function<base::Result<Json>(const base::json::Node& request)>;

// A message's text after its mark longer than this is refused before it is
// decoded ("json: bridge call of N bytes exceeds the limit of M bytes"): it
// is one call's arguments and a few bytes around them, and a document is
// held at about twenty times its size while it is decoded.
inline constexpr size_t kMaxMessageBytes = base::json::kMaxBridgeArgumentBytes;

// Answers one message (always an answer, never silence).
std::string Answer(const Bridge& bridge, std::string_view message, const RuntimeHandler& runtime);

// The refusal Answer gives a message of `size` bytes (mark included), for a
// transport that stopped keeping the message once it was over the limit.
std::string OversizedAnswer(size_t size);

// The event as the page's runtime reads it.
std::string EventJson(std::string_view name, const std::optional<Json>& payload);

// The page's runtime for `transport` ("native" or "loopback").
std::string RuntimeScript(std::string_view transport);

// The MIME type of a built-in file by its extension.
std::string_view MimeType(std::string_view path);

// The built-in file for a request path ("/", "/assets/x.js", "/deep/link"):
// an unknown path falls back to "index.html". Null when neither exists.
struct ServedFile {
  std::string_view path;
  std::string_view bytes;
};
std::optional<ServedFile> FindFile(const EmbeddedFiles& files, std::string_view request_path);

}  // namespace webview::protocol
