// What a service may ask of the window it serves: emit an event to the UI,
// show a message or open-file dialog, open an address in the user's browser,
// and a few window operations. Services never touch the web view itself: the
// program hands them the real window (native or loopback transport), tests a
// recording fake. Every operation may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace webview {

using Json = nlohmann::ordered_json;

struct MessageDialogOptions {
  std::string type;  // "info" (also when empty), "warning", "error" or "question"; else an error
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // empty: "Yes", "No" for a question, else "OK"
  std::string default_button;        // the focused one
  std::string cancel_button;         // the answer when the dialog is closed without a choice
};

struct FileFilter {
  std::string display_name;  // "Images (*.png;*.jpg)"
  std::string pattern;       // "*.png;*.jpg;*.jpeg", matched regardless of letter case
};

struct OpenFileDialogOptions {
  std::string title;
  std::string default_directory;  // the start folder, when it exists
  std::vector<FileFilter> filters;
};

class UiContext {
 public:
  virtual ~UiContext() = default;

  // An event with at most one payload value; not acknowledged.
  virtual void Emit(std::string_view name, std::optional<Json> payload = std::nullopt) = 0;

  // The label of the button the user chose. An error when the dialog could
  // not be shown (also "the window is closed" once it has closed). Blocks
  // until answered; may be called on the UI thread itself (hooks).
  virtual base::Result<std::string> MessageDialog(const MessageDialogOptions& options) = 0;

  // The chosen file's path; an empty text when the user cancelled.
  virtual base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) = 0;

  // Opens an http(s) address in the user's browser; any other address is
  // refused ("only http and https addresses can be opened in the browser").
  virtual base::Status OpenUrl(std::string_view url) = 0;

  // Window operations (the inspector's second-launch hand-over).
  virtual void WindowUnminimise() = 0;
  virtual void WindowShow() = 0;
  virtual void WindowSetAlwaysOnTop(bool on_top) = 0;
  // Ends the window loop as if the window had been closed (no before-close hook).
  virtual void Quit() = 0;
};

}  // namespace webview
