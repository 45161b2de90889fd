#include "services/updater_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <re2/re2.h>

#include "base/http.h"
#include "base/process.h"
#include "base/product.h"
#include "base/strings.h"
#include "base/url.h"
#include "internal/platform/system/registry.h"
#include "internal/utils/folders.h"
#include "utils/process.h"

namespace services {
namespace fs = std::filesystem;
namespace {

base::Error SysError(int err) { return base::Error(std::strerror(err)); }

webview::Json ErrorJson(const base::OptionalError& error) {
  return error ? webview::Json::object() : webview::Json(nullptr);
}

bool IsVersion(std::string_view text) {
  static const re2::RE2 kVersion(R"(\d+\.\d+\.\d+)");
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), kVersion);
}

bool IsAppPackageName(std::string_view name) {
  return name.starts_with(kAppPackagePrefix) && IsVersion(name.substr(std::string_view(kAppPackagePrefix).size()));
}

// An old download of ours: a package of any version, a partial download or a backup.
bool IsLeftoverName(std::string_view name) {
  static const re2::RE2 kPackage(R"(.*brindlework_\d+\.\d+\.\d+)");
  return name.ends_with(".download") || name.ends_with(".backup") ||
         re2::RE2::FullMatch(re2::StringPiece(name.data(), name.size()), kPackage);
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Closes and removes a partial download on every way out, unless kept.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    Close();
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  int Close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  void Keep() { kept_ = true; }

 private:
  int fd_;
  std::string path_;
  bool kept_ = false;
};

base::Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(SysError(errno));
    }
    data.remove_prefix(size_t(n));
  }
  return base::Ok();
}

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += args[i];
  }
  return out + "]";
}

}  // namespace

bool ContentRangeMatches(std::string_view header, ChunkRange range) {
  const std::string want = fmt::format("bytes {}-{}/", range.first, range.last);
  return header.starts_with(want) && header.size() > want.size();
}

webview::Json ToJson(const UpdaterInfo& info) {
  return {{"CurrentVersion", info.CurrentVersion},
          {"LatestVersion", info.LatestVersion},
          {"Error", ErrorJson(info.Error)},
          {"UpdateRequired", info.UpdateRequired}};
}

webview::Json ToJson(const DownloadUpdaterStatus& status) {
  return {{"Error", ErrorJson(status.Error)},
          {"Downloaded", status.Downloaded},
          {"FilePath", status.FilePath},
          {"FileHash", status.FileHash}};
}

webview::Json ToJson(const UpdaterStartResult& result) {
  return {{"Error", ErrorJson(result.Error)}, {"RequiresManualRestart", result.RequiresManualRestart}};
}

std::string formatSize(uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  if (n < 1048576) return fmt::format("{:.2f} KB", double(n) / 1024);
  if (n >= 1073741824) return fmt::format("{:.2f} GB", double(n) / 1073741824);
  return fmt::format("{:.2f} MB", double(n) / 1048576);
}

std::vector<ChunkRange> PlanChunks(uint64_t size) {
  std::vector<ChunkRange> out;
  if (size <= kChunkSize) return out;
  for (uint64_t first = 0; first < size; first += kChunkSize) {
    out.push_back({first, std::min(first + kChunkSize - 1, size - 1)});
  }
  return out;
}

std::chrono::seconds WholeDownloadTimeout(uint64_t size) {
  const uint64_t secs = size / kChunkSize;
  return std::chrono::seconds(std::clamp<uint64_t>(secs, 30, 600));
}

std::chrono::seconds ChunkTimeout(uint64_t first, uint64_t last) {
  return std::chrono::seconds(std::min<uint64_t>(30 + (last - first) / 10000, 300));
}

base::Result<std::string> calculateFileHash(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(base::Error::Wrap("failed to open file for hashing: ", SysError(errno)));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> buf(1 << 16);
  int read_errno = 0;
  while (ok) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_errno = errno;
      break;
    }
    if (n == 0) break;
    ok = EVP_DigestUpdate(ctx.get(), buf.data(), size_t(n)) == 1;
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (read_errno != 0) return base::Fail(base::Error::Wrap("failed to calculate file hash: ", SysError(read_errno)));
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
    return base::Fail(base::Error::Wrap("failed to calculate file hash: ", base::Error("digest failed")));
  }
  return Hex(digest, len);
}

base::Result<std::string> readInstallPathFromRegistry() {
  using platform::system::RegistryHive;
  using platform::system::RegistryKey;
  constexpr std::string_view kKey = "Software\\Tallowmere";
  if (auto key = RegistryKey::Open(RegistryHive::kCurrentUser, kKey)) {
    if (auto value = key->GetStringValue("InstallPath")) return value;
  }
  auto key = RegistryKey::Open(RegistryHive::kLocalMachine, kKey);
  if (!key) return base::Fail(base::Error::Wrap("failed to open registry key: ", key.error()));
  auto value = key->GetStringValue("InstallPath");
  if (!value) return base::Fail(base::Error::Wrap("failed to read InstallPath: ", value.error()));
  return value;
}

base::Result<std::string> UpdaterFolder() {
  const char* program_data = std::getenv("ProgramData");
  auto dir = (program_data != nullptr && *program_data != '\0')
                 ? base::Result<std::string>((fs::path(program_data) / base::product::kDataFolder).string())
                 : internal::utils::getAppDir();
  if (!dir) return dir;
  // Programs are run from here: never from a place that depends on the current folder.
  if (!fs::path(*dir).is_absolute()) return base::Fail(fmt::format("updater folder is not an absolute path: {}", *dir));
  return dir;
}

ProgressWriter::ProgressWriter(uint64_t total, std::string download_type, Emitter emit,
                               std::chrono::nanoseconds interval, std::function<int64_t()> now)
    : total_(total),
      download_type_(std::move(download_type)),
      emit_(std::move(emit)),
      interval_(interval),
      now_(now ? std::move(now) : std::function<int64_t()>(NowNanos)) {
  last_update_.store(now_());
}

webview::Json ProgressWriter::Payload(uint64_t downloaded) const {
  const double percentage = total_ == 0 ? 0.0 : double(downloaded) / double(total_) * 100;
  return {{"percentage", percentage},
          {"type", download_type_},
          {"downloadedSize", formatSize(downloaded)},
          {"totalSize", formatSize(total_)}};
}

size_t ProgressWriter::Write(size_t count) {
  const uint64_t downloaded = downloaded_.fetch_add(count) + count;
  const int64_t now = now_();
  int64_t last = last_update_.load();
  if (now - last > interval_.count() && last_update_.compare_exchange_strong(last, now) && emit_) {
    emit_(Payload(downloaded));
  }
  return count;
}

UpdaterService::UpdaterService(UpdaterOptions options)
    : logger_(options.logger.With("service", "UpdaterService")), options_(std::move(options)) {
  updater_dir_ = options_.updater_dir;
  if (updater_dir_.empty()) {
    if (auto dir = UpdaterFolder()) updater_dir_ = *dir;
  }
  updater_path_ = updater_dir_.empty() ? std::string() : (fs::path(updater_dir_) / kUpdaterProgram).string();
  if (!options_.pid) options_.pid = [] { return int(::getpid()); };
}

void UpdaterService::SetContext(webview::UiContext* context) {
  ctx_.store(context);
  logger_.Info("Context set for UpdaterService");
}

void UpdaterService::Emit(std::string_view name, webview::Json payload) const {
  if (webview::UiContext* ctx = ctx_.load()) ctx->Emit(name, std::move(payload));
}

void UpdaterService::setStatus(const std::string& status) {
  {
    std::lock_guard lock(status_mutex_);
    current_status_ = status;
  }
  Emit("updater:status", status);
}

void UpdaterService::logInfo(const std::string& text) const { logger_.Info(text); }

void UpdaterService::logWarning(const std::string& text) const {
  logger_.Warn(text);
  Emit("updater:warning", text);
}

base::Error UpdaterService::logError(const std::string& text) const {
  logger_.Error(text);
  Emit("updater:error", text);
  return base::Error(text);
}

std::string UpdaterService::GetStatus() const {
  std::lock_guard lock(status_mutex_);
  return current_status_;
}

bool UpdaterService::IsUpdating() const {
  std::lock_guard lock(status_mutex_);
  return is_updating_;
}

namespace {

// The folder with its missing parents; the last level for this user only
// when it is the private fallback.
base::Status MakeFolder(const std::string& dir, mode_t mode) {
  std::error_code ec;
  const fs::path path(dir);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return base::Fail(ec.message());
  if (::mkdir(dir.c_str(), mode) == 0) {
    // The umask must not widen or narrow what we asked for.
    if (::chmod(dir.c_str(), mode) != 0) return base::Fail(SysError(errno));
    return base::Ok();
  }
  if (errno != EEXIST) return base::Fail(SysError(errno));
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return base::Fail(SysError(errno));
  if (!S_ISDIR(st.st_mode)) return base::Fail(SysError(ENOTDIR));
  return base::Ok();
}

bool IsHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

mode_t FolderMode() {
  const char* program_data = std::getenv("ProgramData");
  return (program_data != nullptr && *program_data != '\0') ? 0755 : 0700;
}

}  // namespace

UpdaterInfo UpdaterService::CheckIfUpdaterRedownloadRequired(const std::string& latest_version) {
  logInfo(fmt::format("Checking if updater needs to be downloaded (latest version: {})", latest_version));
  setStatus(kStatusChecking);
  UpdaterInfo info;
  info.LatestVersion = latest_version;
  auto made =
      updater_dir_.empty() ? base::Status(base::Fail("no data folder")) : MakeFolder(updater_dir_, FolderMode());
  if (!made) {
    info.Error = logError(fmt::format("Failed to create updater directory: {}", made.error().What()));
    setStatus(kStatusError);
    return info;
  }
  struct stat st{};
  if (::stat(updater_path_.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      info.Error = logError(fmt::format("Error checking updater existence: {}", std::strerror(errno)));
      setStatus(kStatusError);
      return info;
    }
    logInfo(fmt::format("Updater does not exist at {}, download required", updater_path_));
    info.UpdateRequired = true;
  } else {
    logInfo("Updater exists, checking version");
    info.CurrentVersion = GetUpdaterVersion();
    if (info.CurrentVersion.empty()) {
      logWarning("Could not get updater version: no version in the updater's answer");
      info.UpdateRequired = true;
    } else {
      logInfo(fmt::format("Current updater version: {}", info.CurrentVersion));
      if (info.CurrentVersion == latest_version) {
        logInfo("Updater is up to date");
      } else {
        logInfo(fmt::format("Updater version mismatch: Current={}, Latest={}", info.CurrentVersion, latest_version));
        info.UpdateRequired = true;
      }
    }
  }
  setStatus(kStatusIdle);
  return info;
}

std::string UpdaterService::GetUpdaterVersion() const {
  struct stat st{};
  if (::stat(updater_path_.c_str(), &st) != 0) return errno == ENOENT ? "not installed" : "unknown";
  base::Command cmd = utils::ExecuteProcess(updater_path_, false, true, false, {"--version"});
  auto out = cmd.Output();
  if (!out) return "unknown";
  static const re2::RE2 kPattern(R"(v(\d+\.\d+\.\d+))");
  std::string version;
  const std::string text = std::string(base::TrimSpace(*out));
  if (!re2::RE2::PartialMatch(text, kPattern, &version)) return "";
  return version;
}

DownloadUpdaterStatus UpdaterService::DownloadUpdater(const std::string& url) {
  logInfo(fmt::format("Starting updater download from {}", base::RedactUrl(url)));
  setStatus(kStatusDownloading);
  DownloadUpdaterStatus result = DownloadFileChunked(url, updater_path_, kDownloadUpdater);
  setStatus(result.Error ? kStatusError : kStatusIdle);
  return result;
}

DownloadUpdaterStatus UpdaterService::DownloadApp(const std::string& url, const std::string& version) {
  if (!IsVersion(version)) {
    DownloadUpdaterStatus refused;
    refused.Error = logError(fmt::format("Invalid version \"{}\": expected N.N.N", version));
    setStatus(kStatusError);
    return refused;
  }
  const std::string target = (fs::path(updater_dir_) / (kAppPackagePrefix + version)).string();
  logInfo(fmt::format("Starting application download from {} to {}", base::RedactUrl(url), target));
  setStatus(kStatusDownloading);
  DownloadUpdaterStatus result = DownloadFileChunked(url, target, kDownloadApp);
  setStatus(result.Error ? kStatusError : kStatusIdle);
  return result;
}

// Only the updater itself or a package of ours, directly in the updater folder.
base::Status UpdaterService::CheckTarget(const std::string& target) const {
  const fs::path path = fs::path(target).lexically_normal();
  const std::string name = path.filename().string();
  if (updater_dir_.empty() || path.parent_path() != fs::path(updater_dir_).lexically_normal() ||
      (name != kUpdaterProgram && !IsAppPackageName(name))) {
    return base::Fail(fmt::format("target {} is not the updater or a {}N.N.N package in {}", target, kAppPackagePrefix,
                                  updater_dir_));
  }
  return base::Ok();
}

struct UpdaterService::ChunkOutcome {
  std::string bytes;
  base::OptionalError error;
  // The server answered the whole file or another range: chunks cannot be joined.
  bool range_ignored = false;
};

namespace {

constexpr std::string_view kRangeIgnored = "range ignored";

// Every request of an update: https only, also after a redirect, since what
// comes down is a program that will run.
base::HttpRequest UpdateRequest(const std::string& url, std::chrono::milliseconds timeout, const std::string& ca_file) {
  base::HttpRequest req;
  req.url = url;
  req.timeout = timeout;
  req.ca_file = ca_file;
  req.https_only = true;
  return req;
}

}  // namespace

UpdaterService::ChunkOutcome UpdaterService::downloadChunk(const std::string& url, size_t index, ChunkRange range,
                                                           ProgressWriter& progress) {
  ChunkOutcome outcome;
  const uint64_t want = range.last - range.first + 1;
  for (int attempt = 1; attempt <= kChunkAttempts; ++attempt) {
    if (attempt > 1) {
      logInfo(fmt::format("Retrying chunk {} (attempt {} of {})", index, attempt, kChunkAttempts));
      std::this_thread::sleep_for(options_.retry_step * (attempt - 1));
    }
    base::HttpRequest req = UpdateRequest(url, ChunkTimeout(range.first, range.last), options_.ca_file);
    req.range = base::ByteRange{range.first, range.last};
    req.max_response_bytes = want;
    bool bad_status = false;
    std::string status_text;
    req.on_response = [&](const base::HttpResponse& head) -> base::Status {
      if (head.status == 200 || (head.status == 206 && !ContentRangeMatches(head.Header("Content-Range"), range))) {
        outcome.range_ignored = true;
        return base::Fail(std::string(kRangeIgnored));
      }
      if (head.status != 206) {
        bad_status = true;
        status_text = head.status_text;
        return base::Fail("bad status");
      }
      return base::Ok();
    };
    bool receiving = false;
    std::string bytes;
    req.sink = [&](std::string_view piece) -> base::Status {
      receiving = true;
      bytes.append(piece.substr(0, std::min<size_t>(piece.size(), want - bytes.size())));
      return base::Ok();
    };
    auto res = base::HttpDo(req);
    if (outcome.range_ignored) return outcome;
    if (bad_status) {
      outcome.error = base::Errorf("chunk {}: bad response status: {}", index, status_text);
      continue;
    }
    if (!res) {
      // A body that ended early keeps what it had; the size check decides.
      if (receiving && !res.error().Is(base::ErrorKind::kDeadlineExceeded) &&
          (res.error().What().find("remaining to read") != std::string::npos ||
           res.error().What().find("partial file") != std::string::npos)) {
        res = base::HttpResponse{};
      } else {
        outcome.error = base::Error::Wrap(receiving ? fmt::format("chunk {}: read error: ", index)
                                                    : fmt::format("chunk {}: download failed: ", index),
                                          res.error());
        continue;
      }
    }
    progress.Write(bytes.size());
    outcome.bytes = std::move(bytes);
    outcome.error.reset();
    return outcome;
  }
  return outcome;
}

base::Status UpdaterService::DownloadWhole(const std::string& url, uint64_t size, int fd, ProgressWriter& progress,
                                           const std::string& download_type) {
  base::HttpRequest req = UpdateRequest(url, WholeDownloadTimeout(size), options_.ca_file);
  std::optional<std::string> bad_status;
  bool started = false;
  req.on_response = [&](const base::HttpResponse& head) -> base::Status {
    if (head.status != 200) {
      bad_status = head.status_text;
      return base::Fail("bad status");
    }
    return base::Ok();
  };
  req.sink = [&](std::string_view piece) -> base::Status {
    if (!started) {
      started = true;
      logInfo(fmt::format("Starting file transfer for {}", download_type));
    }
    if (auto st = WriteAll(fd, piece); !st) return st;
    progress.Write(piece.size());
    return base::Ok();
  };
  auto res = base::HttpDo(req);
  if (bad_status) return base::Fail(logError(fmt::format("Bad response status: {}", *bad_status)));
  if (!res) {
    if (started)
      return base::Fail(logError(fmt::format("Download failed during file transfer: {}", res.error().What())));
    return base::Fail(logError(fmt::format("Failed to download file: {}", res.error().What())));
  }
  if (!started) logInfo(fmt::format("Starting file transfer for {}", download_type));
  return base::Ok();
}

DownloadUpdaterStatus UpdaterService::DownloadFileChunked(const std::string& url, const std::string& target,
                                                          const std::string& download_type) {
  logInfo(fmt::format("Downloading {} file from {} to {} using chunked download", download_type, base::RedactUrl(url),
                      target));
  std::lock_guard update(update_lock_);
  DownloadUpdaterStatus result;
  const auto fail = [&](base::Error error) {
    result.Error = std::move(error);
    result.Downloaded = false;
    result.FilePath.clear();
    return result;
  };
  if (auto st = CheckTarget(target); !st)
    return fail(logError(fmt::format("Refusing download: {}", st.error().What())));

  // 2. Size probe. Only https reaches the maker's builds: a program that
  // will run must not travel in the clear.
  if (!IsHttps(url)) {
    return fail(logError(
        fmt::format("Failed to create HEAD request: update downloads require https: {}", base::RedactUrl(url))));
  }
  base::HttpRequest head = UpdateRequest(url, std::chrono::seconds(30), options_.ca_file);
  head.method = "HEAD";
  auto probe = base::HttpDo(head);
  if (!probe) return fail(logError(fmt::format("Failed to get file info: {}", probe.error().What())));
  uint64_t size = 0;
  {
    const std::string length = probe->Header("Content-Length");
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), size);
    if (length.empty() || ec != std::errc() || end != length.data() + length.size()) {
      logWarning(fmt::format(
          "Unable to determine file size from Content-Length header: {}",
          length.empty() ? std::string("header absent") : fmt::format("parsing \"{}\": invalid syntax", length)));
      size = 0;
    }
  }

  // 3, 4. The folder and the partial download.
  const std::string dir = fs::path(target).parent_path().string();
  if (auto st = MakeFolder(dir, FolderMode()); !st) {
    return fail(logError(fmt::format("Failed to create directory {}: {}", dir, st.error().What())));
  }
  const std::string temp_path = target + ".download";
  int fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(logError(fmt::format("Failed to create temporary file: {}", std::strerror(errno))));
  TempFile temp(fd, temp_path);

  // 5. Progress: the first event comes one interval from now at the earliest.
  const auto new_progress = [&] {
    return std::make_unique<ProgressWriter>(
        size, download_type, [this](const webview::Json& p) { Emit("downloader:progress", p); },
        options_.progress_interval);
  };
  std::unique_ptr<ProgressWriter> progress = new_progress();

  const std::vector<ChunkRange> chunks = PlanChunks(size);
  bool whole = chunks.empty();
  if (!whole) {
    logInfo(
        fmt::format("Starting chunked download with {} chunks of size {} each", chunks.size(), formatSize(kChunkSize)));
    std::vector<ChunkOutcome> outcomes(chunks.size());
    std::mutex errors_mu;
    std::vector<base::Error> errors;  // in the order the chunks failed
    std::counting_semaphore<kChunkSlots> slots(kChunkSlots);
    std::vector<std::thread> tasks;
    tasks.reserve(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
      slots.acquire();
      tasks.emplace_back([&, i] {
        outcomes[i] = downloadChunk(url, i, chunks[i], *progress);
        if (outcomes[i].error) {
          std::lock_guard lock(errors_mu);
          errors.push_back(*outcomes[i].error);
        }
        slots.release();
      });
    }
    for (auto& t : tasks) t.join();
    const bool ignored = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.range_ignored; });
    if (ignored) {
      // Ranges this server does not honour cannot be joined into the file:
      // take it whole instead.
      logWarning("The server did not answer the byte ranges asked for: downloading the file in one request");
      outcomes.clear();
      whole = true;
      progress = new_progress();
    } else {
      if (!errors.empty()) return fail(logError(fmt::format("Chunked download failed: {}", errors.front().What())));
      for (size_t i = 0; i < outcomes.size(); ++i) {
        if (auto st = WriteAll(temp.fd(), outcomes[i].bytes); !st) {
          return fail(logError(fmt::format("Failed to write chunk {} to file: {}", i, st.error().What())));
        }
        std::string().swap(outcomes[i].bytes);
      }
    }
  }
  if (whole) {
    if (::ftruncate(temp.fd(), 0) != 0 || ::lseek(temp.fd(), 0, SEEK_SET) != 0) {
      return fail(logError(fmt::format("Failed to create temporary file: {}", std::strerror(errno))));
    }
    if (auto st = DownloadWhole(url, size, temp.fd(), *progress, download_type); !st) return fail(st.error());
  }

  // 8. Size check.
  if (temp.Close() != 0) return fail(logError(fmt::format("Failed to stat downloaded file: {}", std::strerror(errno))));
  struct stat st{};
  if (::stat(temp_path.c_str(), &st) != 0) {
    return fail(logError(fmt::format("Failed to stat downloaded file: {}", std::strerror(errno))));
  }
  if (size != 0 && uint64_t(st.st_size) != size) {
    return fail(logError(
        fmt::format("Downloaded file size mismatch: got {} bytes, expected {} bytes", int64_t(st.st_size), size)));
  }

  // 9. Hash.
  auto hash = calculateFileHash(temp_path);
  if (!hash) {
    logWarning(fmt::format("Could not calculate file hash: {}", hash.error().What()));
  } else {
    result.FileHash = *hash;
    logInfo(fmt::format("File hash (SHA-256): {}", *hash));
  }
  const auto fail_hashed = [&](base::Error error) {
    result.Error = std::move(error);
    result.Downloaded = false;
    result.FilePath.clear();
    return result;
  };

  // 10. Backup of what was there.
  struct stat existing{};
  if (::lstat(target.c_str(), &existing) == 0) {
    const std::string backup = target + ".backup";
    logInfo(fmt::format("Creating backup of existing file at {}", backup));
    ::unlink(backup.c_str());
    if (::rename(target.c_str(), backup.c_str()) != 0) {
      logWarning(fmt::format("Could not create backup file: {}", std::strerror(errno)));
      if (::unlink(target.c_str()) != 0) {
        return fail_hashed(logError(fmt::format("Failed to replace existing file: {}", std::strerror(errno))));
      }
    }
  }

  // 11, 12. Into place, executable.
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    return fail_hashed(
        logError(fmt::format("Failed to move downloaded file to final location: {}", std::strerror(errno))));
  }
  temp.Keep();
  if (::chmod(target.c_str(), 0755) != 0) {
    logWarning(fmt::format("Failed to set executable permissions: {}", std::strerror(errno)));
  }
  logInfo(fmt::format("Successfully downloaded {} to {}", download_type, target));
  result.Error.reset();
  result.Downloaded = true;
  result.FilePath = target;
  return result;
}

UpdaterStartResult UpdaterService::StartUpdater(const std::string& package_path) {
  logInfo(fmt::format("Starting updater with update path: {}", package_path));
  setStatus(kStatusInstalling);
  UpdaterStartResult result;
  const auto fail = [&](base::Error error) {
    result.Error = std::move(error);
    setStatus(kStatusError);
    return result;
  };
  // The updater replaces the installed program with this file: only a
  // package we downloaded, in our own folder, may be handed to it.
  const fs::path package = fs::path(package_path).lexically_normal();
  if (updater_dir_.empty() || package.parent_path() != fs::path(updater_dir_).lexically_normal() ||
      !IsAppPackageName(package.filename().string())) {
    return fail(logError(
        fmt::format("Update package must be a {}N.N.N file in {}: {}", kAppPackagePrefix, updater_dir_, package_path)));
  }
  struct stat st{};
  if (::stat(updater_path_.c_str(), &st) != 0) {
    return fail(logError(fmt::format("Updater executable not found at {}", updater_path_)));
  }
  if (::stat(package_path.c_str(), &st) != 0) {
    return fail(logError(fmt::format("Update package not found at {}", package_path)));
  }
  auto hash = calculateFileHash(package_path);
  if (!hash) return fail(logError(fmt::format("Failed to verify update package: {}", hash.error().What())));
  logInfo(fmt::format("Update package hash: {}", *hash));
  auto install_dir = readInstallPathFromRegistry();
  if (!install_dir) {
    (void)logError(fmt::format("Failed to read install path from registry: {}", install_dir.error().What()));
    result.Error = install_dir.error();
    setStatus(kStatusError);
    return result;
  }
  std::vector<std::string> args = {
      "--update",           "--package", package_path, "--pid", std::to_string(options_.pid()),
      "--installation-dir", *install_dir};
  // A console of its own and a process group of its own: the updater writes
  // to the workbench's streams and outlives it.
  base::Command cmd = utils::ExecuteProcess(updater_path_, true, false, true, args);
  logInfo(fmt::format("Executing command: {} {}", updater_path_, JoinArgs(args)));
  // Detached children are reaped by the process's reaper: no zombie stays.
  if (auto started = cmd.StartDetached(); !started) {
    return fail(logError(fmt::format("Failed to start updater process: {}", started.error().What())));
  }
  logInfo(fmt::format("Updater process started successfully with PID: {}", cmd.Pid()));
  setStatus(kStatusComplete);
  return result;
}

void UpdaterService::CleanupOldFiles() {
  logInfo("Starting cleanup of old update files and temporary downloads");
  std::lock_guard update(update_lock_);
  std::error_code ec;
  fs::directory_iterator it(updater_dir_, ec);
  if (updater_dir_.empty() || ec) {
    logWarning(fmt::format("Failed to read updater directory during cleanup: {}",
                           updater_dir_.empty() ? std::string("no updater folder") : ec.message()));
    return;
  }
  int removed = 0;
  uint64_t recovered = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
      logWarning(fmt::format("Failed to get file info for {}: {}", path.filename().string(), std::strerror(errno)));
      continue;
    }
    if (S_ISDIR(st.st_mode)) continue;
    const std::string name = path.filename().string();
    if (!IsLeftoverName(name)) continue;
    if (::unlink(path.c_str()) != 0) {
      logWarning(fmt::format("Failed to delete {}: {}", path.string(), std::strerror(errno)));
      continue;
    }
    ++removed;
    recovered += uint64_t(st.st_size);
    logInfo(fmt::format("Deleted old file: {} (Size: {})", path.string(), formatSize(uint64_t(st.st_size))));
  }
  logInfo(
      fmt::format("Cleanup completed: Removed {} files, recovered {} of disk space", removed, formatSize(recovered)));
}

std::unique_ptr<UpdaterService> NewUpdaterService(UpdaterOptions options) {
  const internal::utils::Logger logger = options.logger;
  auto service = std::make_unique<UpdaterService>(std::move(options));
  base::Status made = service->UpdaterDir().empty() ? base::Status(base::Fail("no data folder"))
                                                    : MakeFolder(service->UpdaterDir(), FolderMode());
  if (!made) {
    logger.With("service", "UpdaterService")
        .Warn("Failed to create updater directory", {internal::utils::Err(made.error())});
  }
  return service;
}

UpdaterService& InitUpdater(UpdaterOptions options) {
  static UpdaterService* service = [&] {
    auto logger = options.logger;
    UpdaterService* s = NewUpdaterService(std::move(options)).release();  // lives for the process
    s->CleanupOldFiles();
    logger.With("service", "UpdaterService").Info("Updater service initialized");
    return s;
  }();
  return *service;
}

}  // namespace services
