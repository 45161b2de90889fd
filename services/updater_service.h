// Self-update: downloads the updater program and new workbench builds from
// the maker's server into the updater folder, checks them, and starts the
// updater, which replaces the running program. Status and progress reach the
// UI as events; each failure is logged, announced as "updater:error" and
// returned in the result's `Error`.
//
// On Linux the programs are "updater" and "brindlework_N.N.N" (no ".exe").
// Everything that names a file is confined to the updater folder: downloads
// land only on the updater or on a "brindlework_N.N.N" package there, and only
// such a package is handed to the updater; downloads need https with a
// verified certificate.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"

namespace services {

inline constexpr char kUpdaterProgram[] = "updater";
inline constexpr char kAppPackagePrefix[] = "brindlework_";

// `UpdateStatus`.
inline constexpr char kStatusIdle[] = "idle";
inline constexpr char kStatusChecking[] = "checking";
inline constexpr char kStatusDownloading[] = "downloading";
inline constexpr char kStatusInstalling[] = "installing";
inline constexpr char kStatusComplete[] = "complete";
inline constexpr char kStatusError[] = "error";

// `DownloadFileType`.
inline constexpr char kDownloadUpdater[] = "updater";
inline constexpr char kDownloadApp[] = "App";

inline constexpr uint64_t kChunkSize = 1048576;
inline constexpr int kChunkSlots = 4;
inline constexpr int kChunkAttempts = 3;

struct UpdaterInfo {
  std::string CurrentVersion;
  std::string LatestVersion;
  base::OptionalError Error;
  bool UpdateRequired = false;
};

struct DownloadUpdaterStatus {
  base::OptionalError Error;
  bool Downloaded = false;
  std::string FilePath;
  std::string FileHash;
};

struct UpdaterStartResult {
  base::OptionalError Error;
  bool RequiresManualRestart = false;
};

// Field-named JSON; `Error` is null on success and {} on failure.
webview::Json ToJson(const UpdaterInfo& info);
webview::Json ToJson(const DownloadUpdaterStatus& status);
webview::Json ToJson(const UpdaterStartResult& result);

// "1023 B", "1.00 KB", "1.00 MB", "1024.00 MB", "1.00 GB".
std::string formatSize(uint64_t bytes);

// One inclusive byte range of a chunked download.
struct ChunkRange {
  uint64_t first = 0;
  uint64_t last = 0;
  bool operator==(const ChunkRange&) const = default;
};
// The ranges of a download of `size` bytes: none when it goes as one GET
// (size 0 or at most one chunk), else 1 MiB ranges, the last one shorter.
std::vector<ChunkRange> PlanChunks(uint64_t size);

// Whether a 206 answer's Content-Range ("bytes FIRST-LAST/TOTAL") is the
// range asked for; another range cannot be joined into the file.
bool ContentRangeMatches(std::string_view content_range, ChunkRange range);

// Time limits of the download client, by size.
std::chrono::seconds WholeDownloadTimeout(uint64_t size);       // 1 s per MiB, 30..600 s
std::chrono::seconds ChunkTimeout(uint64_t first, uint64_t last);  // 30 s + 1 s per 10000 bytes, at most 300 s

// SHA-256 of a file's content as 64 lower-case hex digits.
base::Result<std::string> calculateFileHash(const std::string& path);

// The "InstallPath" text value of "Software\Tallowmere", current user first,
// then the local machine.
base::Result<std::string> readInstallPathFromRegistry();

// Counts downloaded bytes and sends "downloader:progress" at most once per
// interval, whichever of several concurrent writers wins the exchange.
class ProgressWriter {
 public:
  using Emitter = std::function<void(const webview::Json& payload)>;
  // `now`: Unix time in nanoseconds (the system clock by default).
  ProgressWriter(uint64_t total, std::string download_type, Emitter emit,
                 std::chrono::nanoseconds interval = std::chrono::milliseconds(500),
                 std::function<int64_t()> now = nullptr);

  // Always the full count.
  size_t Write(size_t count);
  uint64_t Downloaded() const { return downloaded_.load(); }
  uint64_t Total() const { return total_; }

 private:
  webview::Json Payload(uint64_t downloaded) const;

  uint64_t total_;
  std::atomic<uint64_t> downloaded_{0};
  std::atomic<int64_t> last_update_;  // Unix time in nanoseconds
  std::string download_type_;
  Emitter emit_;
  std::chrono::nanoseconds interval_;
  std::function<int64_t()> now_;
};

struct UpdaterOptions {
  // The updater folder; empty: computed (see UpdaterFolder).
  std::string updater_dir;
  internal::utils::Logger logger;
  // Test servers' certificate; empty: the system's trust store.
  std::string ca_file;
  std::chrono::milliseconds retry_step{500};
  std::chrono::milliseconds progress_interval{500};
  // The running workbench's process id, passed to the updater.
  std::function<int()> pid;
};

// "Tallowmere" under ProgramData; without ProgramData the engine's data
// folder (never the shared temporary folder, where another user could plant
// an updater), created for this user only.
base::Result<std::string> UpdaterFolder();

class UpdaterService {
 public:
  explicit UpdaterService(UpdaterOptions options);

  void SetContext(webview::UiContext* context);
  webview::UiContext* Context() const { return ctx_.load(); }

  UpdaterInfo CheckIfUpdaterRedownloadRequired(const std::string& latest_version);
  DownloadUpdaterStatus DownloadUpdater(const std::string& url);
  DownloadUpdaterStatus DownloadApp(const std::string& url, const std::string& version);
  UpdaterStartResult StartUpdater(const std::string& package_path);
  DownloadUpdaterStatus DownloadFileChunked(const std::string& url, const std::string& target,
                                            const std::string& download_type);
  std::string GetStatus() const;
  bool IsUpdating() const;
  // "1.2.3"; "" without the pattern; "not installed"; "unknown".
  std::string GetUpdaterVersion() const;
  void CleanupOldFiles();

  const std::string& UpdaterDir() const { return updater_dir_; }
  const std::string& UpdaterPath() const { return updater_path_; }

 private:
  struct ChunkOutcome;

  void setStatus(const std::string& status);
  void logInfo(const std::string& text) const;
  void logWarning(const std::string& text) const;
  base::Error logError(const std::string& text) const;
  void Emit(std::string_view name, webview::Json payload) const;

  base::Status CheckTarget(const std::string& target) const;
  base::Status DownloadWhole(const std::string& url, uint64_t size, int fd, ProgressWriter& progress,
                             const std::string& download_type);
  ChunkOutcome downloadChunk(const std::string& url, size_t index, ChunkRange range, ProgressWriter& progress);

  std::atomic<webview::UiContext*> ctx_{nullptr};
  std::string updater_dir_;
  std::string updater_path_;
  mutable std::mutex status_mutex_;
  std::string current_status_ = kStatusIdle;
  bool is_updating_ = false;
  std::mutex update_lock_;
  internal::utils::Logger logger_;
  UpdaterOptions options_;
};

// Creates the service from the options (the folder made 0755, a failure
// only logged).
std::unique_ptr<UpdaterService> NewUpdaterService(UpdaterOptions options);
// The process's one service: created on the first call (which then cleans
// the folder), the same instance afterwards.
UpdaterService& InitUpdater(UpdaterOptions options = {});

}  // namespace services
