// The inspector as a process: the application object bound to the UI, the
// window's hooks, signals, the second-launch hand-over and the clean-up that
// every orderly end runs (the device link's shutdown, at most 10 s).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inspector/services.h"
#include "internal/platform/webview/bridge.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/platform/webview/window.h"
#include "internal/utils/logger.h"

namespace inspector {

inline constexpr char kApplicationName[] = "Scoutlet";
inline constexpr char kApplicationVersion[] = "1.0.0";
inline constexpr char kWindowTitle[] = "Tallowmere - Pictoria";
// The single-instance lock's identifier.
inline constexpr char kInstanceId[] = "9f3c2a61-4e7b-4d0a-b8c5-1a6e2f9d7c43";
inline constexpr char kSecondInstanceEvent[] = "app:second-instance";

struct AppTimings {
  std::chrono::milliseconds cleanup_limit{10000};
  std::chrono::milliseconds close_delay{100};
  std::chrono::milliseconds on_top{100};
};

// One per process, never destroyed: its delayed tasks may outlive `main`.
class App {
 public:
  // `exit` ends the process (tests substitute it).
  App(Services& services, internal::utils::Logger logger, AppTimings timings = {},
      std::function<void(int)> exit = nullptr);

  void OnStartup(webview::UiContext* context);
  bool OnBeforeClose();
  void OnShutdown();
  void ForceClose();
  std::map<std::string, std::string> GetApplicationInfo() const;

  // The window's start hook: the context for the process, OnStartup, and
  // the services that take it.
  void StartHook(webview::UiContext& context);
  // A second launch: its arguments (a new launch token among them) and
  // working folder. The window comes forward and the new token's tokens
  // and settings are adopted.
  void onSecondInstanceLaunch(const std::vector<std::string>& args, const std::string& working_directory);

  void cleanup();
  void closeDeviceLink();
  void setupSignalHandler();

  // App, port scanner, device link, uploader, text recognition: in this order.
  void Bind(webview::Bridge& bridge);

 private:
  Services& services_;
  internal::utils::Logger logger_;
  AppTimings timings_;
  std::function<void(int)> exit_;
  std::atomic<webview::UiContext*> ctx_{nullptr};

  struct Completion {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  std::mutex cleanup_mu_;
  std::shared_ptr<Completion> cleanup_;
};

// The signals the clean-up answers; blocked in every thread from the start
// so that only the App's waiter receives them.
void BlockShutdownSignals();

}  // namespace inspector
