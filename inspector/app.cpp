#include "inspector/app.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <fmt/ranges.h>

#include "inspector/launch.h"
#include "internal/platform/webview/bind.h"

namespace inspector {
namespace {

namespace u = internal::utils;

// Process-wide, written once by the start hook.
std::atomic<webview::UiContext*> g_ui_context{nullptr};

void Detach(std::function<void()> task) {
  std::thread([task = std::move(task)] {
    try {
      task();
    } catch (...) {
    }
  }).detach();
}

sigset_t ShutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The token's value among the arguments: never written to a log or the page.
std::vector<std::string> Redacted(std::vector<std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string& a = args[i];
    if ((a == "--config-token" || a == "-config-token") && i + 1 < args.size()) {
      args[++i] = "[redacted]";
    } else if (a.starts_with("--config-token=") || a.starts_with("-config-token=")) {
      a = a.substr(0, a.find('=') + 1) + "[redacted]";
    }
  }
  return args;
}

}  // namespace

void BlockShutdownSignals() {
  sigset_t set = ShutdownSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

App::App(Services& services, u::Logger logger, AppTimings timings, std::function<void(int)> exit)
    : services_(services), logger_(std::move(logger)), timings_(timings), exit_(std::move(exit)) {
  if (!exit_) {
    exit_ = [](int code) {
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(code);
    };
  }
}

void App::StartHook(webview::UiContext& context) {
  g_ui_context.store(&context);
  OnStartup(&context);
  if (services_.scanner) services_.scanner->SetContext(base::Context::Background());
  if (services_.device_link) services_.device_link->SetContext(base::Context::Background());
}

void App::OnStartup(webview::UiContext* context) {
  ctx_.store(context);
  logger_.Info("Scoutlet window started");
  setupSignalHandler();
}

void App::setupSignalHandler() {
  Detach([this] {
    sigset_t set = ShutdownSignals();
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    logger_.Info("Received a shutdown signal", {{"signal", std::string(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?")}});
    cleanup();
    exit_(0);
  });
}

bool App::OnBeforeClose() {
  logger_.Info("Window closing");
  Detach([this] {
    std::this_thread::sleep_for(timings_.close_delay);
    cleanup();
  });
  return false;
}

void App::OnShutdown() {
  logger_.Info("Shutting down");
  cleanup();
  logger_.Info("Shutdown complete");
}

void App::ForceClose() {
  logger_.Info("Force close requested");
  Detach([this] {
    std::this_thread::sleep_for(timings_.close_delay);
    cleanup();
    exit_(0);
  });
}

std::map<std::string, std::string> App::GetApplicationInfo() const {
  return {{"name", kApplicationName}, {"version", kApplicationVersion}, {"status", "running"}};
}

void App::closeDeviceLink() {
  if (services_.device_link) {
    logger_.Info("Closing the emulator device link");
    if (auto st = services_.device_link->Close(); !st) {
      logger_.Error("Failed to close the emulator device link", {u::Err(st.error())});
    } else {
      logger_.Info("Emulator device link closed");
    }
  }
  logger_.Info("Device link clean-up finished");
}

void App::cleanup() {
  logger_.Info("Cleaning up");
  // One clean-up per process: the window's close, the shutdown hook, a
  // signal or ForceClose may all ask; later callers wait for the same run.
  std::shared_ptr<Completion> completion;
  bool start = false;
  {
    std::lock_guard lock(cleanup_mu_);
    if (!cleanup_) {
      cleanup_ = std::make_shared<Completion>();
      start = true;
    }
    completion = cleanup_;
  }
  if (start) {
    std::thread([this, completion] {
      try {
        closeDeviceLink();
        logger_.Info("Clean-up worker finished");
      } catch (const std::exception& e) {
        logger_.Error("Clean-up worker failed", {{"panic", std::string(e.what())}});
      } catch (...) {
        logger_.Error("Clean-up worker failed", {{"panic", "unknown exception"}});
      }
      std::lock_guard lock(completion->mu);
      completion->done = true;
      completion->cv.notify_all();
    }).detach();
  }
  std::unique_lock lock(completion->mu);
  if (completion->cv.wait_for(lock, timings_.cleanup_limit, [&] { return completion->done; })) {
    logger_.Info("Clean-up complete");
  } else {
    logger_.Warn("Clean-up did not finish in time");
  }
}

void App::onSecondInstanceLaunch(const std::vector<std::string>& args, const std::string& working_directory) {
  // Its arguments hold a launch token: only their count is logged.
  logger_.Info("Second launch", {{"argCount", int64_t(args.size())}, {"workingDirectory", working_directory}});
  // The new launch carries the signed-in user of the workbench now: adopt
  // its tokens and server settings, or uploads would go to the old account.
  ParsedCommandLine parsed = ParseCommandLine(args, stderr);
  if (parsed.line && !parsed.line->config_token.empty() && parsed.line->config_token != "-" && services_.uploader) {
    auto config = parseConfig(parsed.line->config_token, logger_);
    if (!config) {
      logger_.Warn("The second launch's configuration does not open", {u::Err(config.error())});
    } else {
      services_.uploader->Adopt(config->AccessToken, config->RefreshToken, config->BaseURL, config->CognitoDomain,
                                config->CognitoClientID);
      logger_.Info("Adopted the second launch's sign-in");
    }
  }
  webview::UiContext* ctx = g_ui_context.load();
  if (ctx == nullptr) return;
  ctx->WindowUnminimise();
  ctx->WindowShow();
  ctx->WindowSetAlwaysOnTop(true);
  Detach([ctx, delay = timings_.on_top] {
    std::this_thread::sleep_for(delay);
    ctx->WindowSetAlwaysOnTop(false);
  });
  webview::Json payload = {{"args", Redacted(args)}, {"workingDirectory", working_directory}};
  Detach([ctx, payload] { ctx->Emit(kSecondInstanceEvent, payload); });
}

void App::Bind(webview::Bridge& bridge) {
  using webview::Func;
  using webview::Method;
  bridge.Bind("App", {
                         Func("ForceClose", {}, [this] { ForceClose(); }),
                         Func("GetApplicationInfo", {}, [this] { return GetApplicationInfo(); }),
                         webview::ContextOperation("OnStartup"),
                     });
  auto* scanner = services_.scanner.get();
  bridge.Bind("EmulatorPortScannerService", {
                                                Func("GetPorts", {}, [scanner] { return scanner->GetPorts(); }),
                                                Func("ScanPorts", {}, [scanner] { return scanner->ScanPorts(); }),
                                                webview::ContextOperation("SetContext"),
                                            });
  auto* link = services_.device_link.get();
  bridge.Bind("EmulatorDeviceService",
              {
                  Func("CaptureImage", {},
                       [link]() -> base::Result<webview::Bytes> {
                         auto png = link->CaptureImage();
                         if (!png) return base::Fail(png.error());
                         return webview::Bytes(png->begin(), png->end());
                       }),
                  Func("Close", {}, [link] { return link->Close(); }),
                  Func("Connect", {"port"}, [link](uint16_t port) { return link->Connect(port); }),
                  Func("Disconnect", {}, [link] { return link->Disconnect(); }),
                  Func("GetConnectedPort", {}, [link] { return link->GetConnectedPort(); }),
                  Func("IsConnected", {}, [link] { return link->IsConnected(); }),
                  webview::ContextOperation("SetContext"),
              });
  auto* uploader = services_.uploader.get();
  bridge.Bind("ImageUploadService",
              {
                  Func("UploadImage", {"imageData", "fileName", "name"},
                       [uploader](const webview::Bytes& image, const std::string& file_name, const std::string& name) {
                         return uploader->UploadImage(std::string(image.begin(), image.end()), file_name, name);
                       }),
              });
  auto* ocr = services_.ocr.get();
  bridge.Bind("OCRService",
              {
                  Func("GetAvailableLanguages", {}, [ocr] { return ocr->GetAvailableLanguages(); }),
                  Func("ProcessOCR", {"request"},
                       [ocr](const base::json::Node& request) -> base::Result<webview::Json> {
                         auto decoded = DecodeOCRRequest(request);
                         if (!decoded) {
                           return base::Fail(base::Error::Wrap("error parsing arguments: ", decoded.error()));
                         }
                         return ToJson(ocr->ProcessOCR(*decoded));
                       }),
              });
}

}  // namespace inspector
