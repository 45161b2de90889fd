// A thread-safe UI context for tests: records every event, every dialog
// asked for and the window operations, and answers dialogs from a script (a
// dialog with no answer scripted fails, as one that cannot be shown).
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/webview/ui_context.h"

namespace webview::testing {

struct RecordedEvent {
  std::string name;
  std::optional<webview::Json> payload;
};

class RecordingUi : public webview::UiContext {
 public:
  void Emit(std::string_view name, std::optional<webview::Json> payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(name), std::move(payload)});
  }
  base::Result<std::string> MessageDialog(const webview::MessageDialogOptions& options) override {
    std::lock_guard lock(mu_);
    message_dialogs_.push_back(options);
    return Next(message_answers_);
  }
  base::Result<std::string> OpenFileDialog(const webview::OpenFileDialogOptions& options) override {
    std::lock_guard lock(mu_);
    file_dialogs_.push_back(options);
    return Next(file_answers_);
  }
  base::Status OpenUrl(std::string_view url) override {
    std::lock_guard lock(mu_);
    urls_.emplace_back(url);
    return base::Ok();
  }
  void WindowUnminimise() override { Op("unminimise"); }
  void WindowShow() override { Op("show"); }
  void WindowSetAlwaysOnTop(bool on) override { Op(on ? "on-top" : "not-on-top"); }
  void Quit() override { Op("quit"); }

  // The next message dialog's answer, after those already scripted: a
  // button label, or an error for a dialog that cannot be shown.
  void AnswerMessage(base::Result<std::string> answer) {
    std::lock_guard lock(mu_);
    message_answers_.push_back(std::move(answer));
  }
  void AnswerFile(base::Result<std::string> answer) {
    std::lock_guard lock(mu_);
    file_answers_.push_back(std::move(answer));
  }

  std::vector<RecordedEvent> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // The events' names, in order.
  std::vector<std::string> EventNames() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.name);
    return out;
  }
  std::vector<RecordedEvent> Events(std::string_view name) const {
    std::lock_guard lock(mu_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  std::vector<webview::MessageDialogOptions> MessageDialogs() const {
    std::lock_guard lock(mu_);
    return message_dialogs_;
  }
  std::vector<webview::OpenFileDialogOptions> FileDialogs() const {
    std::lock_guard lock(mu_);
    return file_dialogs_;
  }
  std::vector<std::string> WindowOps() const {
    std::lock_guard lock(mu_);
    return ops_;
  }

 private:
  static base::Result<std::string> Next(std::deque<base::Result<std::string>>& answers) {
    if (answers.empty()) return base::Fail("no dialog answer scripted");
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  void Op(std::string op) {
    std::lock_guard lock(mu_);
    ops_.push_back(std::move(op));
  }

  mutable std::mutex mu_;
  std::vector<RecordedEvent> events_;
  std::vector<webview::MessageDialogOptions> message_dialogs_;
  std::vector<webview::OpenFileDialogOptions> file_dialogs_;
  std::deque<base::Result<std::string>> message_answers_, file_answers_;
  std::vector<std::string> urls_;
  std::vector<std::string> ops_;
};

}  // namespace webview::testing
