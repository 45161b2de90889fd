#include "services/helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "base/process.h"
#include "base/strings.h"
#include "pkg/launchtoken/token.h"
#include "services/updater_service.h"
#include "tools/tools.h"
#include "utils/process.h"

namespace services {
namespace fs = std::filesystem;
namespace {

std::string OwnProgramDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace

webview::Json ToJson(const SelectImageResponse& response) {
  return {{"Filename", response.Filename}, {"Base64Image", response.Base64Image}};
}

std::string getImageDirectory() {
  const char* home = std::getenv("HOME");
  const std::string base = home != nullptr ? home : "";
  const std::string downloads = (fs::path(base) / "Downloads").string();
  struct stat st{};
  if (::stat(downloads.c_str(), &st) != 0 && errno == ENOENT) return base;
  return downloads;
}

Helpers::Helpers(HelpersOptions options) : options_(std::move(options)), logger_(options_.logger) {
  if (!options_.adb_path) options_.adb_path = [] { return tools::GetADBPath(); };
  if (!options_.tesseract_path) options_.tesseract_path = [] { return tools::GetExecutablePath(); };
  if (options_.program_dir.empty()) options_.program_dir = OwnProgramDir();
  if (!options_.updater_dir) options_.updater_dir = [] { return UpdaterFolder(); };
}

base::Status Helpers::RunInspector() {
  namespace u = internal::utils;
  std::optional<ClientSnapshot> client = options_.client ? options_.client() : std::nullopt;
  if (!client) return base::Fail("API client is not initialized");
  const std::string base_url = client->scheme + "://" + client->base_url;
  logger_.Debug("starting Scoutlet setup", {{"baseURL", base_url}});

  launchtoken::LaunchConfig config;
  config.AccessToken = client->access_token;
  config.RefreshToken = client->refresh_token;
  config.BaseURL = base_url;
  config.CognitoDomain = options_.cognito_domain;
  config.CognitoClientID = options_.cognito_client_id;
  if (auto adb = options_.adb_path(); adb) {
    config.AdbPath = *adb;
  } else {
    logger_.Error("Failed to get the Adb path", {u::Err(adb.error())});
  }
  logger_.Debug("found ADB executable", {{"adbPath", config.AdbPath}});
  if (auto tesseract = options_.tesseract_path(); tesseract) {
    config.TesseractPath = *tesseract;
  } else {
    logger_.Error("Failed to get the Tesseract path", {u::Err(tesseract.error())});
  }

  std::error_code ec;
  const fs::path work = fs::current_path(ec);
  if (ec) {
    base::Error cause(ec.message());
    logger_.Error("failed to get working directory", {u::Err(cause)});
    return base::Fail(base::Error::Wrap("failed to get working directory: ", cause));
  }

  // Beside our own executable, never in the working folder, which anyone
  // who can write there could fill with a program of that name.
  const std::string program = (fs::path(options_.program_dir) / kInspectorProgram).string();
  struct stat st{};
  if (::stat(program.c_str(), &st) != 0 && errno == ENOENT) {
    logger_.Error("Scoutlet not found", {{"path", program}});
    return base::Fail(fmt::format("Scoutlet not found at: {}", program));
  }
  logger_.Debug("found Scoutlet executable", {{"path", program}});

  auto token = launchtoken::SealLaunchConfig(config, launchtoken::BuildKey());
  if (!token) return base::Fail(token.error());

  // The token travels through a pipe: it is written and closed before the
  // start (it is far smaller than a pipe's buffer), so the child reads it
  // whole and then end of file.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    base::Error cause(std::strerror(errno));
    logger_.Error("failed to start Scoutlet", {u::Err(cause), {"path", program}});
    return base::Fail(base::Error::Wrap("failed to start Scoutlet: ", cause));
  }
  base::ProcessStream input = base::ProcessStream::AdoptFd(fds[0]);
  std::string_view rest = *token;
  bool written = true;
  while (!rest.empty()) {
    ssize_t n = ::write(fds[1], rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    rest.remove_prefix(size_t(n));
  }
  ::close(fds[1]);
  if (!written) {
    base::Error cause("cannot hand the launch token over");
    logger_.Error("failed to start Scoutlet", {u::Err(cause), {"path", program}});
    return base::Fail(base::Error::Wrap("failed to start Scoutlet: ", cause));
  }

  base::Command cmd = utils::ExecuteProcess(program, false, false, true, {"--config-token", "-"});
  cmd.SetDir(work.string()).SetStdin(std::move(input));
  if (auto started = cmd.StartDetached(); !started) {
    logger_.Error("failed to start Scoutlet", {u::Err(started.error()), {"path", program}});
    return base::Fail(base::Error::Wrap("failed to start Scoutlet: ", started.error()));
  }
  last_pid_.store(cmd.Pid());
  logger_.Info("Scoutlet started successfully", {{"pid", int64_t(cmd.Pid())}});
  return base::Ok();
}

base::Result<SelectImageResponse> Helpers::SelectImage() {
  webview::UiContext* ctx = ctx_.load();
  webview::OpenFileDialogOptions dialog;
  dialog.title = "Select Image";
  dialog.default_directory = getImageDirectory();
  dialog.filters = {{"Image Files", "*.jpg;*.jpeg;*.png;*.webp"}};
  auto chosen = ctx != nullptr ? ctx->OpenFileDialog(dialog) : base::Result<std::string>(base::Fail("no window"));
  if (!chosen) {
    std::fputs("no file selected\n", stdout);
    std::fflush(stdout);
    return base::Fail(chosen.error());
  }
  std::ifstream in(*chosen, std::ios::binary);
  std::string bytes;
  base::OptionalError read_error;
  if (chosen->empty()) {
    read_error = base::Error("open : no such file or directory");
  } else if (!in) {
    read_error = base::Errorf("open {}: {}", *chosen, std::strerror(errno));
  } else {
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) read_error = base::Errorf("read {}: {}", *chosen, std::strerror(errno));
  }
  if (read_error) {
    std::fprintf(stdout, "error reading image file: %s\n", read_error->What().c_str());
    std::fflush(stdout);
    return base::Fail(*read_error);
  }
  {
    std::lock_guard lock(selected_mu_);
    selected_.insert(*chosen);
  }
  return SelectImageResponse{*chosen, base::Base64Encode(bytes)};
}

bool Helpers::WasSelected(const std::string& path) const {
  std::lock_guard lock(selected_mu_);
  return selected_.contains(path);
}

base::Result<std::string> Helpers::CheckUpdaterVersion() {
  auto dir = options_.updater_dir();
  if (!dir) return base::Fail(base::Error::Wrap("error checking updater existence: ", dir.error()));
  const std::string updater = (fs::path(*dir) / kUpdaterProgram).string();
  struct stat st{};
  if (::stat(updater.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::string();
    return base::Fail(base::Error::Wrap("error checking updater existence: ", base::Error(std::strerror(errno))));
  }
  base::Command cmd = utils::ExecuteProcess(updater, false, true, false, {"--version"});
  auto out = cmd.Output();
  if (!out) return base::Fail(base::Error::Wrap("error running updater to get version: ", out.error()));
  return std::string(base::TrimSpace(*out));
}

}  // namespace services
