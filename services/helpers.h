// `Helpers`: starts the inspector with a sealed launch token, lets the user
// pick an image file, and asks the installed updater for its version.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/product.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"

namespace services {

inline constexpr std::string_view kInspectorProgram = base::product::kInspectorProgram;

struct SelectImageResponse {
  std::string Filename;
  std::string Base64Image;
};
webview::Json ToJson(const SelectImageResponse& response);

// What the inspector needs of the API client at the moment of the launch.
struct ClientSnapshot {
  std::string scheme;    // "https"
  std::string base_url;  // host of the REST API
  std::string access_token;
  std::string refresh_token;
};

struct HelpersOptions {
  internal::utils::Logger logger;
  // Nothing: no API client exists yet.
  std::function<std::optional<ClientSnapshot>()> client;
  std::string cognito_domain;
  std::string cognito_client_id;
  // The carried tools; the process's own by default.
  std::function<base::Result<std::string>()> adb_path;
  std::function<base::Result<std::string>()> tesseract_path;
  // The folder the inspector program lies in; by default the folder of this
  // process's own executable.
  std::string program_dir;
  // Where updater version queries look; by default the updater folder.
  std::function<base::Result<std::string>()> updater_dir;
};

class Helpers {
 public:
  explicit Helpers(HelpersOptions options);

  void SetContext(webview::UiContext* context) { ctx_.store(context); }
  webview::UiContext* Context() const { return ctx_.load(); }

  // Starts one more inspector: "Scoutlet --config-token -" in a new process
  // group, in this process's working folder, the token on its standard
  // input (never on a command line, where other users can read it).
  base::Status RunInspector();
  base::Result<SelectImageResponse> SelectImage();
  base::Result<std::string> CheckUpdaterVersion();

  // Whether `path` is a file that SelectImage handed out in this process:
  // the image library uploads nothing else.
  bool WasSelected(const std::string& path) const;

  // The pid of the last inspector started (tests).
  int LastInspectorPid() const { return last_pid_.load(); }

 private:
  std::atomic<webview::UiContext*> ctx_{nullptr};
  HelpersOptions options_;
  internal::utils::Logger logger_;
  mutable std::mutex selected_mu_;
  std::set<std::string> selected_;
  std::atomic<int> last_pid_{0};
};

// "Downloads" under HOME, or HOME itself when that folder does not exist.
std::string getImageDirectory();

}  // namespace services
