/*
 * Turns device operations into single commands for an emulator and checks what comes back.
 * Operations that run a command on the device go through Run, which puts a time limit on the
 * caller's context and tells an expiry of that limit from an end the caller caused. Disconnect and
 * IsConnected speak to the server instead and build their limits on a background context.
 * ActivateApp is the one operation made of two steps: it launches the app, then reads its state
 * through GetAppState. Failures are logged here and also returned.
 */
#include "internal/platform/adb/adb_device.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/platform/adb/command_line.h"

namespace platform::adb {

namespace {

using internal::utils::Err;

std::string Decimal(int64_t n) { return fmt::format("{}", n); }

// Narrows a view from both ends and copies once at the end. Text made only of white space, or
// none, gives an empty string.
std::string TrimSpace(std::string_view text) {
  // std::isspace is undefined for negative values other than EOF, so bytes from 0x80 up must
  // become unsigned first where char is signed.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The room "input text" leaves for its quoted text in one service string.
constexpr size_t kInputTextRoom = kMaxServiceLength - (kExecService.size() + std::string_view("input text ").size());

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A swipe's duration counted toward its limit at most: a day.
constexpr std::chrono::milliseconds kLongestSwipe = std::chrono::hours(24);

}  // namespace

std::string EmulatorSerial(uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

base::Error OperationTimedOut(std::string_view operation, base::Clock::duration limit) {
  return base::Errorf("{} timed out after {}", operation, base::FormatDuration(limit));
}

// Runs the command on a child context, so whichever ends first, the caller's context or the
// operation's limit, ends the command. On failure the two contexts are compared to choose the
// error: the caller's context still live and the child done means the limit expired.
base::Result<std::string> ADBDevice::Run(const base::Context& ctx, std::string_view operation, std::string_view command,
                                         const std::vector<std::string>& args, base::Clock::duration extra) const {
  // The sum is also what the error text quotes: with an operation timeout of 300 ms, a swipe of
  // 200 ms reports "timed out after 500ms".
  const base::Clock::duration limit = operation_timeout_ + extra;
  base::Context bounded = ctx.WithTimeout(limit);
  auto out = device_.Run(bounded, command, args);
  // The run's own end (a stop, a deadline of the caller) keeps its error;
  // only the limit's own expiry is reported as a time-out.
  const bool timed_out = !out && !ctx.Done() && bounded.Done();
  // Must come after timed_out is computed: a cancelled child counts as done, so any ordinary
  // failure would then look like a time-out.
  bounded.Cancel();
  if (timed_out) return base::Fail(OperationTimedOut(operation, limit));
  return out;
}

// A launch command that succeeds does not prove the app is in front, so the state is read back and
// must contain "resumed". Each of the two commands has a full operation limit of its own, so the
// call can last up to twice that limit.
base::Status ADBDevice::ActivateApp(const base::Context& ctx, const std::string& app) {
  logger_.Info("Activating app", {{"package", app}});
  auto launched = Run(ctx, "ActivateApp", "monkey", {"-p", app, "-c", "android.intent.category.LAUNCHER", "1"});
  if (!launched) {
    logger_.Error("Failed to activate app", {{"package", app}, Err(launched.error())});
    return base::Fail(base::Error::Wrap("failed to activate app: ", launched.error()));
  }
  logger_.Debug("Verifying app state", {{"package", app}});
  // GetAppState adds its own prefix to errors, so a failure here reads "failed to verify app
  // state: failed to get app state: ...".
  auto state = GetAppState(ctx, app);
  if (!state) {
    logger_.Error("Failed to verify app state", {{"package", app}, Err(state.error())});
    return base::Fail(base::Error::Wrap("failed to verify app state: ", state.error()));
  }
  // Compared in lower case, so "mResumed=true" and "RESUMED" both match, anywhere in the output.
  if (Lower(*state).find("resumed") != std::string::npos) {
    logger_.Info("App activated successfully", {{"package", app}});
    return base::Ok();
  }
  logger_.Error("App activation failed - not in resumed state", {{"package", app}, {"state", *state}});
  return base::Fail(base::Errorf("app activation failed: state {}", *state));
}

base::Result<types::Bytes> ADBDevice::CaptureScreen(const base::Context& ctx) {
  logger_.Debug("Capturing screen");
  auto png = Run(ctx, "CaptureScreen", "screencap", {"-p"});
  if (!png) {
    logger_.Error("Failed to capture screen", {Err(png.error())});
    return base::Fail(base::Error::Wrap("failed to capture screen: ", png.error()));
  }
  // A device that answers with something else (an error text, a broken
  // stream) must not pass for a screen that was seen.
  if (!std::string_view(*png).starts_with(kPngSignature)) {
    // The size tells an empty answer (0 bytes) from a cut-off stream or an error text without
    // putting the raw bytes in the message.
    base::Error err = base::Errorf("screenshot is not a PNG image ({} bytes)", png->size());
    logger_.Error("Failed to capture screen", {Err(err)});
    return base::Fail(std::move(err));
  }
  logger_.Debug("Screen captured successfully", {{"byteLength", png->size()}});
  return std::move(*png);
}

base::Status ADBDevice::Disconnect(const base::Context&) {
  logger_.Info("Disconnecting device");
  // A run that was stopped still lets go of its emulator, within a limit of
  // its own. The wait for its turn among the process's connects and
  // disconnects (a connect can wait for an emulator's handshake) has the
  // operation limit.
  auto waiting = base::Context::Background().WithTimeout(operation_timeout_);
  // Two limits apply: the context bounds the whole call including its wait for a turn, and
  // disconnect_timeout_ is handed over separately for the server's part. The error comes back
  // without a prefix.
  auto s = device_.client().Disconnect(waiting, EmulatorSerial(port_), disconnect_timeout_);
  waiting.Cancel();
  if (!s) {
    logger_.Error("Failed to disconnect device", {Err(s.error())});
    return s;
  }
  logger_.Debug("Device disconnected successfully");
  return base::Ok();
}

base::Result<std::string> ADBDevice::GetAppState(const base::Context& ctx, const std::string& app) {
  logger_.Debug("Getting app state", {{"package", app}});
  auto output = Run(ctx, "GetAppState", "dumpsys", {"activity", app});
  if (!output) {
    logger_.Error("Failed to get app state", {{"package", app}, Err(output.error())});
    return base::Fail(base::Error::Wrap("failed to get app state: ", output.error()));
  }
  std::string state = TrimSpace(*output);
  // Only the log entry is cut to 100 bytes; the caller gets the full text. substr at position 0 is
  // valid even for an empty state.
  logger_.Trace("Got app state", {{"package", app}, {"state", std::string_view(state).substr(0, 100)}});
  return state;
}

types::DeviceType ADBDevice::GetType() const { return types::DeviceType(types::kDeviceMobile); }

// Stops at the first piece that fails; pieces before it have already been typed and stay on the
// device, so repeating the whole call would type them twice. An empty text still runs one command
// with an empty argument.
base::Status ADBDevice::InputText(const base::Context& ctx, const std::string& text) {
  std::string length = fmt::format("{} chars", text.size());
  logger_.Debug("Sending input text", {{"textLength", length}});
  // A text too long for one command is typed by several, one after another.
  for (const auto& piece : SplitText(text, kInputTextRoom)) {
    auto typed = Run(ctx, "InputText", "input", {"text", piece});
    if (!typed) {
      logger_.Error("Input text failed", {{"textLength", length}, Err(typed.error())});
      return base::Fail(typed.error());
    }
  }
  return base::Ok();
}

// Any failure to get the state, a time-out included, counts as not connected, so the caller gets
// no error. With no context passed in, the operation limit is the only bound on the wait.
bool ADBDevice::IsConnected() {
  base::Context bounded = base::Context::Background().WithTimeout(operation_timeout_);
  auto state = device_.State(bounded);
  bounded.Cancel();
  if (!state) {
    logger_.Debug("Failed to get device state, considering disconnected", {Err(state.error())});
    return false;
  }
  bool connected = *state == DeviceState::kOnline;
  logger_.Debug("Checked device connection status",
                {{"state", static_cast<int64_t>(*state)}, {"connected", connected}});
  return connected;
}

base::Status ADBDevice::PressKey(const base::Context& ctx, int64_t key_code) {
  logger_.Debug("Pressing key", {{"keyCode", key_code}});
  auto out = Run(ctx, "PressKey", "input", {"keyevent", Decimal(key_code)});
  if (!out) {
    logger_.Error("Key press failed", {{"keyCode", key_code}, Err(out.error())});
    return base::Fail(out.error());
  }
  return base::Ok();
}

base::Status ADBDevice::Swipe(const base::Context& ctx, int64_t start_x, int64_t start_y, int64_t end_x, int64_t end_y,
                              int64_t duration_ms) {
  logger_.Debug("Executing swipe",
                {{"fromX", start_x}, {"fromY", start_y}, {"toX", end_x}, {"toY", end_y}, {"duration", duration_ms}});
  // The swipe itself lasts its duration; the limit comes on top.
  const auto swiping = std::chrono::milliseconds(std::clamp<int64_t>(duration_ms, 0, kLongestSwipe.count()));
  // Only the extra time is clamped; the command gets duration_ms as passed. A duration of 500 ms
  // under the default limit allows 60.5 s, and a negative one adds nothing.
  auto out =
      Run(ctx, "Swipe", "input",
          {"swipe", Decimal(start_x), Decimal(start_y), Decimal(end_x), Decimal(end_y), Decimal(duration_ms)}, swiping);
  if (!out) {
    logger_.Error("Swipe failed",
                  {{"fromX", start_x}, {"fromY", start_y}, {"toX", end_x}, {"toY", end_y}, Err(out.error())});
    return base::Fail(out.error());
  }
  return base::Ok();
}

base::Status ADBDevice::Tap(const base::Context& ctx, int64_t x, int64_t y) {
  logger_.Debug("Executing tap", {{"x", x}, {"y", y}});
  auto out = Run(ctx, "Tap", "input", {"tap", Decimal(x), Decimal(y)});
  if (!out) {
    logger_.Error("Tap failed", {{"x", x}, {"y", y}, Err(out.error())});
    return base::Fail(out.error());
  }
  return base::Ok();
}

base::Status ADBDevice::TerminateApp(const base::Context& ctx, const std::string& app) {
  logger_.Info("Terminating app", {{"package", app}});
  auto out = Run(ctx, "TerminateApp", "am", {"force-stop", app});
  if (!out) {
    logger_.Error("Failed to terminate app", {{"package", app}, Err(out.error())});
    return base::Fail(out.error());
  }
  logger_.Debug("App terminated successfully", {{"package", app}});
  return base::Ok();
}

}  // namespace platform::adb
