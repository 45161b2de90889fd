#include "inspector/device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>

#include "base/strings.h"
#include "internal/utils/process.h"

namespace inspector {
namespace {

namespace u = internal::utils;

constexpr std::string_view kModule = "emulator-device";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// What "adb connect" prints when the emulator is (or already was) connected.
constexpr std::string_view kConnectedText = "connected to";

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string DeviceSerial(uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

std::string RepairLineEndings(std::string bytes) {
  if (std::string_view(bytes).starts_with(kPngSignature)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

EmulatorDeviceService::EmulatorDeviceService(std::string adb_path, internal::utils::Logger logger,
                                             DeviceLinkTimings timings)
    : adb_path_(std::move(adb_path)),
      logger_(std::move(logger)),
      timings_(timings),
      ctx_(base::Context::Background().WithCancel()) {}

base::Result<std::unique_ptr<EmulatorDeviceService>> EmulatorDeviceService::New(const std::string& adb_path,
                                                                                internal::utils::Logger logger,
                                                                                DeviceLinkTimings timings) {
  logger = logger.With("module", std::string(kModule));
  struct stat st{};
  base::OptionalError lookup;
  if (adb_path.empty()) {
    lookup = base::Error("exec: no command");
  } else if (::stat(adb_path.c_str(), &st) != 0) {
    lookup = base::Errorf("exec: \"{}\": {}", adb_path, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode) || ::access(adb_path.c_str(), X_OK) != 0) {
    lookup = base::Errorf("exec: \"{}\": not an executable file", adb_path);
  }
  if (lookup) {
    logger.Error("ADB program not found", {u::Err(*lookup)});
    return base::Fail(base::Error::Wrap("ADB program not found: ", *lookup));
  }
  return std::unique_ptr<EmulatorDeviceService>(new EmulatorDeviceService(adb_path, std::move(logger), timings));
}

base::Context EmulatorDeviceService::CurrentContext() const {
  std::lock_guard lock(ctx_mu_);
  return ctx_;
}

void EmulatorDeviceService::Pause() { (void)CurrentContext().WaitFor(timings_.pause); }

AdbRun EmulatorDeviceService::runAdbCommand(const std::string& command_line, std::chrono::milliseconds limit,
                                            bool raw) {
  AdbRun run;
  base::Context ctx = CurrentContext().WithTimeout(limit);
  struct CancelOnExit {
    base::Context& c;
    ~CancelOnExit() { c.Cancel(); }
  } cancel_on_exit{ctx};

  std::vector<std::string> args = SplitFields(command_line);
  if (args.empty()) {
    run.error = base::Error("empty ADB command");
    return run;
  }
  base::Command cmd = u::ExecuteProcessNoWindowWithCtx(ctx, adb_path_, args);
  cmd.SetStdin(base::ProcessStream::Null())
      .SetStdout(base::ProcessStream::Capture())
      .SetStderr(base::ProcessStream::Capture());
  const std::string id = fmt::format("{}_{}", NowNanos(), command_line);
  {
    std::lock_guard lock(cmd_mu_);
    running_commands_[id] = &cmd;
  }
  struct Untrack {
    EmulatorDeviceService* self;
    const std::string& id;
    ~Untrack() {
      std::lock_guard lock(self->cmd_mu_);
      self->running_commands_.erase(id);
    }
  } untrack{this, id};

  auto result = cmd.Run();
  if (!result) {
    run.error = result.error();
    return run;
  }
  // A child ended by a signal (the time limit, the shutdown) reads as the
  // shell shows it: 128 + the signal.
  run.exit_code = result->signal != 0 ? 128 + result->signal : result->exit_code;
  run.error_output = std::string(base::TrimSpace(result->error_output));
  run.output = raw ? std::move(result->output) : std::string(base::TrimSpace(result->output));
  return run;
}

base::Status EmulatorDeviceService::Connect(uint16_t port) {
  std::unique_lock lock(mu_);
  if (port == 0) return base::Fail("invalid port: 0");
  logger_.Info("Connecting to emulator", {{"port", int64_t(port)}});
  logger_.Debug("Preparing the ADB server");

  (void)runAdbCommand("version", timings_.short_limit, false);
  Pause();
  AdbRun server = runAdbCommand("start-server", timings_.short_limit, false);
  if (server.error || server.exit_code != 0) {
    base::Error cause = server.error ? *server.error : base::Errorf("exit status {}", server.exit_code);
    logger_.Error("Failed to start the ADB server", {u::Err(cause), {"stderr", server.error_output}});
    return base::Fail(base::Error::Wrap("failed to start the ADB server: ", cause));
  }
  Pause();
  AdbRun devices = runAdbCommand("devices", timings_.short_limit, false);
  if (devices.error) return base::Fail(base::Error::Wrap("failed to list devices: ", *devices.error));
  const std::string serial = DeviceSerial(port);
  if (devices.output.find(serial) != std::string::npos) {
    logger_.Info("Emulator already known to the ADB server", {{"device", serial}});
    (void)runAdbCommand(fmt::format("-s {} get-state", serial), timings_.short_limit, false);
    Pause();
  }
  AdbRun connect = runAdbCommand(fmt::format("connect {}", serial), timings_.connect_limit, false);
  if (connect.error) return base::Fail(base::Error::Wrap("failed to connect: ", *connect.error));
  if (base::LowerAscii(connect.output).find(kConnectedText) != std::string::npos) {
    connected_port_ = port;
    connected_ = true;
    logger_.Info(fmt::format("Connected to emulator on port {}", port));
    return base::Ok();
  }
  const std::string message = fmt::format("failed to connect to emulator: {}", connect.output);
  logger_.Error(message);
  return base::Fail(message);
}

base::Status EmulatorDeviceService::Disconnect() {
  std::unique_lock lock(mu_);
  return DisconnectLocked();
}

base::Status EmulatorDeviceService::DisconnectLocked() {
  if (!connected_ || connected_port_ == 0) return base::Ok();
  const std::string serial = DeviceSerial(connected_port_);
  logger_.Info("Disconnecting from emulator", {{"device", serial}});
  AdbRun run = runAdbCommand(fmt::format("disconnect {}", serial), timings_.short_limit, false);
  if (run.error) logger_.Error("Failed to disconnect", {u::Err(*run.error)});
  connected_port_ = 0;
  connected_ = false;
  logger_.Info("Disconnected from emulator");
  return base::Ok();
}

bool EmulatorDeviceService::IsConnected() const {
  std::shared_lock lock(mu_);
  return connected_;
}

uint16_t EmulatorDeviceService::GetConnectedPort() const {
  std::shared_lock lock(mu_);
  return connected_ ? connected_port_ : 0;
}

base::Result<std::string> EmulatorDeviceService::CaptureImage() {
  std::shared_lock lock(mu_);
  if (!connected_ || connected_port_ == 0) return base::Fail("not connected to an emulator");
  // exec-out keeps the bytes as the device wrote them (no terminal in between).
  AdbRun run = runAdbCommand(fmt::format("-s {} exec-out screencap -p", DeviceSerial(connected_port_)),
                             timings_.capture_limit, true);
  if (run.error || run.exit_code != 0) {
    base::Error cause = run.error ? *run.error : base::Errorf("exit status {}", run.exit_code);
    logger_.Error("Failed to capture the screen", {{"stderr", run.error_output}, u::Err(cause)});
    return base::Fail(base::Error::Wrap("failed to capture screenshot: ", cause));
  }
  return RepairLineEndings(std::move(run.output));
}

void EmulatorDeviceService::killTrackedCommands() {
  std::lock_guard lock(cmd_mu_);
  logger_.Info("Stopping running ADB commands", {{"count", int64_t(running_commands_.size())}});
  for (const auto& [id, cmd] : running_commands_) {
    if (!cmd->Started()) continue;
    logger_.Debug("Killing ADB command", {{"cmd_id", id}});
    if (auto st = cmd->Kill(); !st) logger_.Warn("Failed to kill ADB command", {u::Err(st.error()), {"cmd_id", id}});
  }
  running_commands_.clear();
}

base::Status EmulatorDeviceService::Close() {
  logger_.Info("Closing the emulator device link");
  // First end every run, then wait for the lock: a connect in progress
  // would otherwise hold the shutdown for up to a minute and a half.
  CurrentContext().Cancel();
  killTrackedCommands();
  std::unique_lock lock(mu_);
  if (connected_) (void)DisconnectLocked();  // refused (the context has ended), state cleared
  logger_.Debug("Device link disconnected");
  base::Context final_ctx = base::Context::Background().WithTimeout(timings_.final_limit);
  base::Command last = u::ExecuteProcessNoWindowWithCtx(final_ctx, adb_path_, {"devices"});
  auto result = last.Run();
  if (!result) {
    logger_.Warn("Final ADB command failed", {u::Err(result.error())});
  } else if (auto exit = result->ExitError()) {
    logger_.Warn("Final ADB command failed", {u::Err(*exit)});
  }
  final_ctx.Cancel();
  logger_.Info("Emulator device link closed");
  return base::Ok();
}

void EmulatorDeviceService::SetContext(const base::Context& ctx) {
  std::unique_lock lock(mu_);
  std::lock_guard ctx_lock(ctx_mu_);
  ctx_.Cancel();
  ctx_ = ctx.WithCancel();
}

}  // namespace inspector
