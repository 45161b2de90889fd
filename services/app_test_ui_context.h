// For tests: a UI context that records what services ask of it and answers
// message dialogs with a scripted reply. Safe to use from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/webview/ui_context.h"

namespace services::testing {

class RecordingUiContext : public webview::UiContext {
 public:
  struct Event {
    std::string name;
    std::optional<webview::Json> payload;
  };

  // The next message dialogs' answer: a button label, or an error when the
  // dialog "cannot be shown".
  void AnswerDialogs(base::Result<std::string> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
  }

  void Emit(std::string_view name, std::optional<webview::Json> payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(name), std::move(payload)});
  }
  base::Result<std::string> MessageDialog(const webview::MessageDialogOptions& options) override {
    std::lock_guard lock(mu_);
    dialogs_.push_back(options);
    return answer_;
  }
  base::Result<std::string> OpenFileDialog(const webview::OpenFileDialogOptions&) override { return std::string(); }
  base::Status OpenUrl(std::string_view url) override {
    std::lock_guard lock(mu_);
    urls_.emplace_back(url);
    return base::Ok();
  }
  void WindowUnminimise() override {}
  void WindowShow() override {}
  void WindowSetAlwaysOnTop(bool) override {}
  void Quit() override {}

  std::vector<Event> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<webview::MessageDialogOptions> Dialogs() const {
    std::lock_guard lock(mu_);
    return dialogs_;
  }

 private:
  mutable std::mutex mu_;
  base::Result<std::string> answer_ = std::string("Yes");
  std::vector<Event> events_;
  std::vector<webview::MessageDialogOptions> dialogs_;
  std::vector<std::string> urls_;
};

}  // namespace services::testing
