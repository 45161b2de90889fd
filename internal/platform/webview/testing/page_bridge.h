// What the page tests of both transports share: a private WebKit home under
// a temporary folder, and the "Test" object their pages call.
#pragma once

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/testing/env.h"
#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/ui_context.h"

namespace webview::testing {

// WebKit's caches, data and settings in a folder of the test's own, with no
// compositing (the test X server has no GPU) and no accessibility bus.
struct WebKitHome {
  base::testing::TempDir home;
  base::testing::ScopedEnv env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"XDG_CACHE_HOME", home / "cache"},
                               {"XDG_DATA_HOME", home / "data"},         {"XDG_CONFIG_HOME", home / "config"},
                               {"GSETTINGS_BACKEND", "memory"},          {"NO_AT_BRIDGE", "1"}};
};

// The page's partner: "Test.Ping" answers its text with "!", "Test.Fail"
// fails, "Test.Ready" emits tick 1 and "step", "Test.Next" tick 2 and "done",
// and "Test.Report" hands the page's findings over once. Events go out
// through `ctx`, the test's own pointer, once the window has started.
class PageBridge {
 public:
  explicit PageBridge(UiContext*& ctx) : ctx_(ctx) {}

  // Events from a thread that is neither the UI's nor the call's.
  void EmitLater(std::vector<std::pair<std::string, std::optional<Json>>> events) {
    std::thread([&ctx = ctx_, events] {
      for (const auto& [name, data] : events) ctx->Emit(name, data);
    }).detach();
  }

  // The operations above; a test adds its own before binding them as "Test".
  std::vector<Operation> Operations() {
    return {
        Func("Fail", {}, []() -> base::Status { return base::Fail("device 7 not found"); }),
        Func("Next", {}, [this] { EmitLater({{"tick", Json(2)}, {"done", std::nullopt}}); }),
        Func("Ping", {"text"}, [](const std::string& s) { return s + "!"; }),
        Func("Ready", {}, [this] { EmitLater({{"tick", Json(1)}, {"step", std::nullopt}}); }),
        Func("Report", {"out"},
             [this](const Json& out) {
               if (!reported_.exchange(true)) report_.set_value(out);
             }),
    };
  }

  std::future<Json> Report() { return report_.get_future(); }

 private:
  UiContext*& ctx_;
  std::promise<Json> report_;
  std::atomic<bool> reported_{false};
};

}  // namespace webview::testing
