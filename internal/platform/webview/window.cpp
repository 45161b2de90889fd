/*
 * Starts the window: Run checks the UI files, takes the single-instance lock when one is asked
 * for, and hands over to the native or loopback transport. The helpers in the internal namespace
 * cover address checks, dialog buttons, context lifetime and random text. Apart from the list of
 * retired contexts, they keep no state.
 */
#include "internal/platform/webview/window.h"

#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <mutex>

#include "base/process.h"
#include "internal/platform/webview/instance_lock.h"
#include "internal/platform/webview/window_internal.h"

namespace webview {

namespace internal {

base::Status CheckBrowserUrl(std::string_view url) {
  size_t colon = url.find("://");
  // Without "://" the scheme is empty and refused just below, so the later use of colon never sees
  // npos.
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") {
    return base::Fail("only http and https addresses can be opened in the browser");
  }
  if (url.size() == colon + 3) return base::Fail("the address has no host");
  // Read as unsigned, so bytes of 0x80 and above pass; as signed chars they would be negative and
  // count as control characters.
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return base::Fail("the address holds blanks or control characters");
  }
  return base::Ok();
}

base::Status OpenInBrowser(std::string_view url) {
  auto st = CheckBrowserUrl(url);
  if (!st) return st;
  base::Command opener("xdg-open", {std::string(url)});
  opener.SetSearchPath(true).SetNewSession(true);
  // Success means only that the opener was started; what it does afterwards isn't reported.
  st = opener.StartDetached();
  if (!st) return base::Fail(base::Wrapf(st.error(), "failed to open the browser: "));
  return base::Ok();
}

base::Result<std::vector<std::string>> DialogButtons(const MessageDialogOptions& options) {
  const std::string& t = options.type;
  // The type is checked before the buttons, so an unknown type fails even when the caller supplies
  // its own labels.
  if (!t.empty() && t != "info" && t != "warning" && t != "error" && t != "question") {
    return base::Fail(base::Errorf("unknown message dialog type '{}'", t));
  }
  if (!options.buttons.empty()) return options.buttons;
  if (t == "question") return std::vector<std::string>{"Yes", "No"};
  return std::vector<std::string>{"OK"};
}

// Keeps the context alive until the process ends, so a plain pointer still held by another thread
// stays valid. List and mutex are allocated and never freed, so no destructor runs on them at
// exit.
void Retire(std::shared_ptr<UiContext> context) {
  static auto* mu = new std::mutex();
  static auto* retired = new std::vector<std::shared_ptr<UiContext>>();
  std::lock_guard lock(*mu);
  retired->push_back(std::move(context));
}

base::Result<std::string> RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    // A signal may interrupt the read before any byte arrives, and a read may also return fewer
    // bytes than asked, so the loop goes on from got.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail("failed to read random bytes");
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    // High half first: byte 0xa7 becomes "a7", and 16 bytes give 32 characters.
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

}  // namespace internal

base::Status Run(const WindowOptions& options, const Bridge& bridge) {
  bool has_index = false;
  for (const auto& f : options.files) has_index = has_index || f.path == "index.html";
  if (!has_index) return base::Fail("webview: the UI files have no index.html");

  std::unique_ptr<internal::InstanceLock> lock;
  if (!options.single_instance_id.empty()) {
    SecondInstance self;
    self.args = options.launch_args ? *options.launch_args : internal::InstanceLock::OwnArguments();
    // With the error code, an unreadable working directory gives an empty text instead of an
    // exception.
    std::error_code ec;
    self.working_directory = std::filesystem::current_path(ec).string();
    auto acquired = internal::InstanceLock::Acquire(options.single_instance_id, self, options.on_second_instance);
    if (!acquired) return base::Fail(base::Wrapf(acquired.error(), "webview: single-instance lock: "));
    // A null lock without an error means the launch was handed over. It is reported with a fixed
    // text, without the "webview:" prefix, so a caller can tell it from real failures.
    if (!*acquired) return base::Fail(base::Error(std::string(kSecondInstanceHandedOver)));
    lock = std::move(*acquired);
  }

  // The lock is a local of this function, so it is held until the transport's loop has returned.
  if (options.transport == Transport::kLoopback) return internal::RunLoopback(options, bridge);
  return internal::RunNative(options, bridge);
}

}  // namespace webview
