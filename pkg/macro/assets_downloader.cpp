/*
 * Brings a list of assets into one cache folder, a file per decimal identifier, and hands out the
 * decoded images. NewAssetsDownloader prepares the folder and the request settings that each
 * download copies. DownloadAssets then takes a process-wide lock per file, keeps a file that
 * exists and matches its hash, and otherwise lets downloadAsset run up to three attempts of
 * downloadWithValidation. An attempt streams the body into a TempFile, closes it, checks its MD5
 * and only then renames it into place, so the final name never shows a half-written download.
 * GetImage reads those files without the lock and shares decoded images through imageCache_.
 */
#include "pkg/macro/assets_downloader.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/context.h"
#include "base/format.h"
#include "base/product.h"
#include "base/url.h"
#include "internal/platform/system/known_folders.h"
#include "internal/utils/engine_logger.h"

namespace macro {

namespace {

using internal::utils::Err;

// Adds a slash only when `dir` does not end in one: "a" and "a/" joined with "7" both give "a/7".
// An empty `dir` gives "/7", a path from the root.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Asset identifiers name files in the cache folder; only what a download
// can have written (a decimal number) may be looked up.
bool IsDecimalId(const std::string& id) {
  // A leading minus is skipped because the ids are signed and std::to_string can write one. So
  // "-7" passes, while "" and "-" have no digit left and fail on the next line; "../7" fails at
  // its first character.
  size_t start = (!id.empty() && id.front() == '-') ? 1 : 0;
  if (start == id.size()) return false;
  for (size_t i = start; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
  }
  return true;
}

// `err` is passed in rather than read from errno here, so the caller captures it before the
// formatting can change it. ENOENT for "open" and "/c/7" reads "open /c/7: No such file or
// directory".
base::Error SystemError(std::string_view op, const std::string& path, int err) {
  return base::Errorf("{} {}: {}", op, path, std::error_code(err, std::generic_category()).message());
}

// The process's file-creation mask, without changing it: umask() can only
// be read by setting it, which would race with files other threads create.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Umask:")) continue;
    // For "Umask:\t0022" the first octal digit is at index 7, and parsing "0022" in base 8 gives
    // 022. A missing file, a missing line or an unreadable number ends at the fallback below.
    size_t begin = line.find_first_of("01234567");
    if (begin == std::string::npos) break;
    unsigned mask = 0;
    auto [end, ec] = std::from_chars(line.data() + begin, line.data() + line.size(), mask, 8);
    if (ec != std::errc()) break;
    return static_cast<mode_t>(mask & 0777);
  }
  return 022;  // kernels before 4.7 do not report it
}

// One lock per cache file for the whole process: runs that want the same
// asset at once take turns, so the later one finds the finished file.
class AssetLocks {
  // `mu` is the lock of one file; `users` counts its holder plus the runs waiting for it, and is
  // guarded by the owner's mu_, not by `mu`.
  struct Entry {
    std::mutex mu;
    int users = 0;
  };

 public:
  static AssetLocks& Get() {
    static auto* locks = new AssetLocks();  // never destroyed: run threads may outlive main
    return *locks;
  }

  // Holds the lock of one key for the length of a scope, so `continue`, an early return or an
  // exception all release it. std::mutex is not recursive: a thread must not create a second Guard
  // for a key it already holds.
  class Guard {
   public:
    Guard(AssetLocks& owner, std::string key) : owner_(owner), key_(std::move(key)), entry_(owner_.Acquire(key_)) {}
    ~Guard() { owner_.Release(key_, entry_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    // Members are initialised in the order declared here, and entry_ is built from owner_ and
    // key_, so it has to stay last.
    AssetLocks& owner_;
    std::string key_;
    Entry* entry_;
  };

 private:
  // Finds or creates the entry under mu_, then waits for the file's own lock after mu_ is
  // released. Waiting inside the inner block would hold up runs that want entirely different
  // files.
  Entry* Acquire(const std::string& key) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(mu_);
      std::unique_ptr<Entry>& slot = entries_[key];
      if (!slot) slot = std::make_unique<Entry>();
      entry = slot.get();
      // Counted before the wait, so the entry cannot be erased under a waiter. With A holding and
      // B waiting the count is 2; A's release leaves 1 and the entry stays; B's release reaches 0
      // and erases it.
      ++entry->users;
    }
    entry->mu.lock();
    return entry;
  }

  void Release(const std::string& key, Entry* entry) {
    // Unlocked while this user is still counted: the entry cannot vanish during the call, and the
    // mutex is no longer held by the time erase may destroy it.
    entry->mu.unlock();
    std::lock_guard lock(mu_);
    if (--entry->users == 0) entries_.erase(key);
  }

  // Guards entries_ and the `users` count of each entry. No thread waits for an Entry's lock while
  // holding it.
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
};

// A download's temporary file beside its destination, unique to the
// download. Closed and removed on every way out unless it was renamed.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    // The result is dropped because a destructor cannot report it; downloadWithValidation calls
    // Close itself before it relies on the contents. An empty path_ means that nothing was created
    // or that the file was renamed.
    static_cast<void>(Close());
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // "<destination>.tmp.XXXXXX", readable and writable by whoever the
  // process's umask admits (mkstemp alone would give 0600).
  base::Status Create(const std::string& destination) {
    // The temporary file sits in the destination's own folder, so the later rename stays within
    // one directory and can replace the old file in a single step.
    std::string name = destination + ".tmp.XXXXXX";
    // mkostemp overwrites the X characters in place, so `name` needs a writable buffer and
    // afterwards holds the real path. O_CLOEXEC keeps the descriptor out of programs the process
    // starts.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return base::Fail(SystemError("open", name, errno));
    fd_ = fd;
    path_ = name;
    // fd_ and path_ are already set, so the destructor still removes the file if this fails. With
    // a mask of 022 the mode becomes 0666 & ~022 = 0644.
    if (::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) return base::Fail(SystemError("chmod", path_, errno));
    return base::Ok();
  }

  base::Status Close() {
    if (fd_ < 0) return base::Ok();
    int rc = ::close(fd_);
    // Reset before the result is examined: Linux frees the descriptor even when close reports an
    // error, and a second close could hit a number another thread has just been given. This also
    // makes a repeated Close a no-op, and is why EINTR counts as success.
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return base::Fail(SystemError("close", path_, errno));
    return base::Ok();
  }

  base::Status RenameTo(const std::string& destination) {
    // rename replaces an existing destination atomically, so a reader opens either the old file or
    // the complete new one. On failure path_ is kept and the destructor removes the temporary
    // file.
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
      return base::Fail(base::Errorf("rename {} {}: {}", path_, destination,
                                     std::error_code(errno, std::generic_category()).message()));
    }
    // Disarms the destructor's unlink, as the temporary name no longer belongs to this object.
    path_.clear();
    return base::Ok();
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Lets a unique_ptr free the digest context on each early return of Md5Hex.
struct EvpMdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// 32 lower-case hexadecimal digits of the MD5 of everything left in `fd`.
// A read failure is an error of its own ("read"); a digest failure too.
base::Result<std::string> Md5Hex(int fd, const std::string& path) {
  // Reads from the current position of `fd`, so the caller passes a freshly opened descriptor, and
  // the caller closes it. `path` serves only the error text.
  std::unique_ptr<EVP_MD_CTX, EvpMdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
    return base::Fail("md5: failed to set up the digest");
  std::array<char, 64 * 1024> buf{};
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal that arrives before any data is read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(SystemError("read", path, errno));
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1) return base::Fail("md5: digest failed");
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1) return base::Fail("md5: digest failed");
  std::string hex;
  hex.reserve(len * 2);
  // The zero padding matters: byte 0x0a must give "0a", not "a", for the 16 bytes to become
  // exactly 32 digits.
  for (unsigned int i = 0; i < len; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  return hex;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  // A path that cannot be examined counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

// An OpenCV exception becomes an empty image, which is also what imread returns for a file it
// cannot read, so GetImage has a single failure to test for.
cv::Mat ReadColorImage(const std::string& path) {
  try {
    return cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

}  // namespace

// The order of the members in the class matters: imageCache_ comes before log_, so it is built
// from `log` before that parameter is moved away.
AssetsDownloader::AssetsDownloader(std::string folder_path, std::shared_ptr<QueuedLogBuffer> logger,
                                   base::HttpRequest client, internal::utils::Logger log,
                                   std::chrono::milliseconds retry_delay)
    : folderPath_(std::move(folder_path)),
      logger_(std::move(logger)),
      client_(std::move(client)),
      imageCache_(log),
      log_(std::move(log)),
      retryDelay_(retry_delay) {}

// Either returns a downloader whose folder exists or an error and no object. Failures go to both
// logs: the run log and the structured records.
base::Result<std::shared_ptr<AssetsDownloader>> NewAssetsDownloader(std::shared_ptr<QueuedLogBuffer> logger,
                                                                    AssetsDownloaderOptions options) {
  internal::utils::Logger log =
      options.logger.value_or(internal::utils::GetLogger()).With("module", "assets_downloader");
  log.Info("Initializing assets downloader");

  base::Result<std::string> roaming = platform::system::RoamingDataDir();
  if (!roaming) {
    logger->Error("❌ Failed to get user config directory", roaming.error());
    log.Error("Failed to get user config directory", {Err(roaming.error()), {"os", "windows"}});
    return base::Fail(base::Error::Wrap("failed to get roaming directory: ", roaming.error()));
  }

  std::string folder = JoinPath(JoinPath(*roaming, std::string(base::product::kAssetCacheFolder)),
                                std::string(base::product::kAssetImagesFolder));
  logger->Info(fmt::format("📁 Creating assets directory at: {}", folder));
  log.Info("Creating assets directory", {{"path", folder}});
  std::error_code ec;
  // Permission bits 0777, less the umask; an existing folder is fine.
  std::filesystem::create_directories(folder, ec);
  // is_directory writes to `ec` too, hence the second test: its own error is kept, and "not a
  // directory" is set only when the check worked and found something else at that path.
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    base::Error err = base::Errorf("mkdir {}: {}", folder, ec.message());
    logger->Error("❌ Failed to create assets directory", err);
    log.Error("Failed to create assets directory", {Err(err), {"path", folder}});
    return base::Fail(base::Error::Wrap("failed to create directory: ", err));
  }

  // A template that each attempt copies; the URL and the two callbacks are filled in per request.
  // The size limit of 64 << 20 is 67,108,864 bytes for one response.
  base::HttpRequest client;
  client.method = "GET";
  client.timeout = options.request_timeout;
  client.header_timeout = options.header_timeout;
  // A new connection for every request; with no connection kept, the pool
  // limits (idle connections, connections per host) have nothing to bound.
  client.keep_alive = false;
  client.follow_redirects = true;
  client.max_redirects = kAssetMaxRedirects;
  client.max_response_bytes = kAssetMaxBytes;
  logger->Info("✅ Assets downloader initialized successfully");
  log.Info("Assets downloader initialized successfully", {{"path", folder}});

  // The constructor is private and open to this friend function only, which std::make_shared is
  // not, so the object is created with `new`.
  return std::shared_ptr<AssetsDownloader>(
      new AssetsDownloader(std::move(folder), std::move(logger), std::move(client), log, options.retry_delay));
}

// Only joins strings; neither the identifier nor the file is checked. DownloadAssets passes a
// printed number, and GetImage has tested its identifier before it calls this.
std::string AssetsDownloader::GetAssetPath(const std::string& asset_id) {
  std::string path = JoinPath(folderPath_, asset_id);
  logger_->Debug(fmt::format("🔍 Generated asset path: {}", path));
  log_.Debug("Generated asset path", {{"id", asset_id}, {"path", path}});
  return path;
}

// An empty list succeeds. When an asset fails, files fetched earlier in the list stay in the
// folder, so a later call finds them and can skip them.
base::Status AssetsDownloader::DownloadAssets(const std::vector<AssetDTO>& assets) {
  const size_t total = assets.size();
  logger_->Info(fmt::format("📦 Starting download of {} assets", total));
  log_.Info("Starting batch asset download", {{"count", total}});

  for (size_t i = 0; i < total; ++i) {
    const AssetDTO& asset = assets[i];
    logger_->Info(fmt::format("🔄 Processing asset {} of {} (ID: {})", i + 1, total, asset.ID));
    log_.Debug("Processing asset", {{"assetId", asset.ID}, {"index", i + 1}, {"total", total}});
    // The path is both the file name and the lock key, so downloaders that share a folder meet at
    // the same lock. The guard ends with each iteration, so a list naming an asset twice does not
    // block itself.
    std::string path = GetAssetPath(std::to_string(asset.ID));

    // Held until the file is in place, so a run that wants the same asset
    // meanwhile waits and then finds it.
    AssetLocks::Guard guard(AssetLocks::Get(), path);
    if (FileExists(path)) {
      // Without a hash, existence is enough, because a download reaches this name only by the
      // rename that follows a complete body.
      if (asset.Hash.empty()) {
        logger_->Info(fmt::format("✅ Asset {} already downloaded", asset.ID));
        log_.Debug("Asset already exists, skipping download", {{"assetId", asset.ID}});
        continue;
      }
      base::Status verified = verifyFileHash(path, asset.Hash);
      if (verified) {
        logger_->Info(fmt::format("✅ Asset {} already downloaded and hash matches", asset.ID));
        log_.Debug("Asset already exists with matching hash", {{"assetId", asset.ID}});
        continue;
      }
      // The old file is not deleted here. It stays until a successful rename replaces it, so a
      // failed download leaves it as it was.
      logger_->Info(fmt::format("🔄 Asset {} already downloaded but hash does not match, redownloading...", asset.ID));
      log_.Info("Asset exists but hash doesn't match, redownloading", {{"assetId", asset.ID}, Err(verified.error())});
    }

    // The lock is held through all attempts and the waits between them. With the default options
    // another run wanting this asset may wait about 3 × 30 s + 2 × 5 s = 100 s.
    base::Status downloaded = downloadAsset(asset.ID, asset.Name, asset.URL, asset.Hash);
    if (!downloaded) {
      logger_->Error(fmt::format("❌ Failed to download asset {}", asset.ID), downloaded.error());
      log_.Error("Asset download failed", {Err(downloaded.error()), {"assetId", asset.ID}});
      return base::Fail(base::Wrapf(downloaded.error(), "failed to download asset {}: ", asset.ID));
    }
  }

  logger_->Info(fmt::format("✅ Successfully downloaded all {} assets", total));
  log_.Info("Batch asset download completed", {{"count", total}});
  return base::Ok();
}

// Repeats the whole attempt after any failure, whether a bad status, a broken transfer or a hash
// mismatch; each attempt starts from an empty temporary file.
base::Status AssetsDownloader::downloadAsset(int64_t id, const std::string& name, const std::string& url,
                                             const std::string& hash) {
  // For the logs only; the request itself needs the full `url`.
  const std::string shown_url = base::RedactUrl(url);
  std::string path = GetAssetPath(std::to_string(id));
  logger_->Info(fmt::format("📥 Downloading asset ID {} from URL: {}", id, shown_url));
  log_.Info("Starting asset download", {{"assetId", id}, {"url", shown_url}, {"destination", path}});

  std::optional<base::Error> last;
  for (int attempt = 1; attempt <= kAssetDownloadAttempts; ++attempt) {
    log_.Debug("Download attempt", {{"assetId", id}, {"attempt", attempt}, {"maxAttempts", kAssetDownloadAttempts}});
    base::Status s = downloadWithValidation(id, name, url, hash, path);
    if (s) {
      log_.Info("Asset downloaded successfully", {{"assetId", id}, {"successfulAttempt", attempt}});
      return base::Ok();
    }
    last = s.error();
    logger_->Error(fmt::format("❌ Failed to download asset ID {} on attempt {}", id, attempt), s.error());
    log_.Error("Download attempt failed", {Err(s.error()), {"assetId", id}, {"attempt", attempt}, {"url", shown_url}});
    // There is a wait after attempts 1 and 2, but none after the third, where no attempt follows.
    if (attempt == kAssetDownloadAttempts) break;

    std::string delay = base::FormatDuration(retryDelay_);
    logger_->Info(fmt::format("🔄 Retrying download of asset ID {} in {}", id, delay));
    log_.Info("Scheduling retry", {{"assetId", id}, {"retryDelay", delay}, {"nextAttempt", attempt + 1}});
    // Downloads do not follow the run's cancellation.
    static_cast<void>(base::Context::Background().WaitFor(retryDelay_));
  }

  // `last` is set here: the loop runs at least once and reaches this point only after a failed
  // attempt. kAssetDownloadAttempts must therefore stay at 1 or more.
  log_.Error("All download attempts failed", {Err(*last), {"assetId", id}, {"attempts", kAssetDownloadAttempts}});
  return base::Fail(*last);
}

// One attempt, in a fixed order: response head, temporary file, body, close, hash, rename. Any
// return before the rename lets the destructor of `tmp` remove the partial file.
base::Status AssetsDownloader::downloadWithValidation(int64_t id, const std::string& /*name*/, const std::string& url,
                                                      const std::string& hash, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const std::string shown_url = base::RedactUrl(url);
  log_.Debug("Initiating HTTP GET request", {{"assetId", id}, {"url", shown_url}});

  TempFile tmp;
  // These locals carry what the callbacks saw out of HttpDo, so that the checks after it can tell
  // which stage failed.
  bool answered = false;  // the final response's head arrived
  int status = 0;
  std::optional<base::Error> create_error;
  uint64_t written = 0;
  // Has no target until on_response sets it, which happens only after a 200 and a created file;
  // the sink relies on that order.
  base::HttpSink write_file;

  base::HttpRequest req = client_;
  req.url = url;
  // The body is only read for a 200; the file only exists from then on.
  req.on_response = [&](const base::HttpResponse& head) -> base::Status {
    answered = true;
    status = head.status;
    // Only 200 is accepted, so other 2xx answers such as 204 fail as well. Failing here, before
    // Create, means that a 404 leaves nothing in the folder.
    if (status != 200) return base::Fail(base::Errorf("status code: {}", status));
    log_.Debug("Creating temporary file", {{"tmpPath", path + ".tmp.XXXXXX"}, {"assetId", id}});
    if (base::Status created = tmp.Create(path); !created) {
      create_error = created.error();
      return created;
    }
    write_file = base::FdSink(tmp.fd());
    log_.Debug("Copying response body to file", {{"assetId", id}});
    return base::Ok();
  };
  req.sink = [&](std::string_view chunk) -> base::Status {
    base::Status s = write_file(chunk);
    // Counts only chunks that were written in full, so the logged figure after a failure leaves
    // out the chunk that failed.
    if (s) written += chunk.size();
    return s;
  };

  base::Result<base::HttpResponse> response = base::HttpDo(req);
  // The checks run from the most specific cause to the least, since an error returned by a
  // callback also ends the request. A 404 ends here, a failed Create at the next check, a refused
  // connection at `!answered`, and a body cut short at the last one.
  if (answered && status != 200) {
    base::Error err = base::Errorf("status code: {}", status);
    logger_->Error(fmt::format("❌ Received non-OK status code {} for asset ID {}", status, id), err);
    log_.Error("HTTP request returned non-OK status", {{"assetId", id}, {"statusCode", status}, {"url", shown_url}});
    return base::Fail(base::Errorf("bad status code: {}", status));
  }
  if (create_error) {
    log_.Error("Failed to create temporary file", {Err(*create_error), {"path", path}, {"assetId", id}});
    return base::Fail(base::Error::Wrap("failed to create temporary file: ", *create_error));
  }
  if (!response && !answered) {
    logger_->Error(fmt::format("❌ Failed to download asset ID {}", id), response.error());
    log_.Error("HTTP request failed", {Err(response.error()), {"assetId", id}, {"url", shown_url}});
    return base::Fail(base::Error::Wrap("failed to download from URL: ", response.error()));
  }
  // By now a 200 has arrived and the file exists, so the failure came during the body. A full disk
  // and a connection lost halfway both get the "failed to write file" message.
  if (!response) {
    log_.Error("Failed to write download data to file",
               {Err(response.error()), {"path", path}, {"assetId", id}, {"bytesWritten", written}});
    return base::Fail(base::Error::Wrap("failed to write file: ", response.error()));
  }

  // Closed before the file is hashed or renamed, because some file systems report a delayed write
  // error only at close.
  if (base::Status closed = tmp.Close(); !closed) {
    log_.Error("Failed to close output file", {Err(closed.error()), {"path", path}});
    return base::Fail(base::Error::Wrap("failed to close output file: ", closed.error()));
  }

  // Hashes the temporary file by reopening it, so the check covers what was stored and a wrong
  // download never replaces the cached file. An empty hash skips the check.
  if (!hash.empty()) {
    log_.Debug("Verifying file hash", {{"assetId", id}, {"expectedHash", hash}});
    if (base::Status verified = verifyFileHash(tmp.path(), hash); !verified) {
      log_.Error("Hash verification failed",
                 {Err(verified.error()), {"assetId", id}, {"path", path}, {"expectedHash", hash}});
      return base::Fail(base::Error::Wrap("download failed: failed to verify file hash: ", verified.error()));
    }
  }

  const std::string from = tmp.path();
  log_.Debug("Renaming temporary file to final destination", {{"from", from}, {"to", path}});
  // Last on purpose: from here on FileExists and GetImage can find the file, and `tmp` has nothing
  // left to remove.
  if (base::Status renamed = tmp.RenameTo(path); !renamed) {
    log_.Error("Failed to rename temporary file", {Err(renamed.error()), {"from", from}, {"to", path}});
    return base::Fail(base::Error::Wrap("failed to rename temporary file: ", renamed.error()));
  }

  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Covers the hashing and the rename as well as the transfer. 5,242,880 bytes in 2 s are logged
  // as 2.5 in the speed field.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  logger_->Info(fmt::format("✅ Successfully downloaded asset ID {} ({} bytes written)", id, written));
  log_.Info("Download completed successfully", {{"assetId", id},
                                                {"bytes", written},
                                                {"duration", base::FormatDuration(elapsed)},
                                                {"speedMBps", static_cast<double>(written) / seconds / 1048576.0}});
  return base::Ok();
}

// Serves both the cached file and a fresh temporary one. A file that cannot be opened or read
// fails just like a mismatch, so DownloadAssets answers either by downloading again.
base::Status AssetsDownloader::verifyFileHash(const std::string& path, const std::string& expected) {
  log_.Debug("Verifying file hash", {{"file", path}, {"expectedHash", expected}});
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    base::Error err = SystemError("open", path, errno);
    log_.Error("Failed to open file for hash verification", {Err(err), {"path", path}});
    return base::Fail(base::Error::Wrap("failed to open file: ", err));
  }
  // Md5Hex leaves the descriptor open on success and on failure, so the single close that follows
  // covers both. Any read error is already turned into text, so close cannot disturb it.
  base::Result<std::string> actual = Md5Hex(fd, path);
  ::close(fd);
  if (!actual) {
    log_.Error("Failed to hash file contents", {Err(actual.error()), {"path", path}});
    return base::Fail(base::Error::Wrap("failed to hash file: ", actual.error()));
  }
  // Byte for byte: the expected hash is lower-case hexadecimal.
  if (*actual != expected) {
    log_.Error("Hash verification failed", {{"path", path}, {"expected", expected}, {"actual", *actual}});
    return base::Fail(base::Errorf("hash mismatch: expected {}, got {}", expected, *actual));
  }
  log_.Debug("Hash verification successful", {{"path", path}, {"hash", *actual}});
  return base::Ok();
}

// Tests the identifier, then looks in the cache, then reads the disk. It never downloads: an asset
// that was not fetched before is an error.
base::Result<cv::Mat> AssetsDownloader::GetImage(const std::string& asset_id) {
  if (!IsDecimalId(asset_id)) {
    // Gives the same message as an unreadable file, so callers see one kind of failure.
    std::string path = JoinPath(folderPath_, asset_id);
    log_.Error("Failed to read image from disk", {{"assetID", asset_id}, {"path", path}});
    return base::Fail(base::Errorf("failed to read image from path: {}", path));
  }
  if (std::optional<cv::Mat> cached = imageCache_.Lookup(asset_id)) {
    log_.Debug("Image found in cache", {{"assetID", asset_id}});
    // Copying a cv::Mat copies the header and shares the pixels, so a caller that wants to draw on
    // or alter the image must clone it first.
    return *cached;
  }

  std::string path = GetAssetPath(asset_id);
  log_.Debug("Loading image from disk", {{"assetID", asset_id}, {"path", path}});
  cv::Mat image = ReadColorImage(path);
  // A failure is not stored, so the next call for this identifier tries the disk again.
  if (image.empty()) {
    image.release();
    log_.Error("Failed to read image from disk", {{"assetID", asset_id}, {"path", path}});
    return base::Fail(base::Errorf("failed to read image from path: {}", path));
  }
  // Two commands may decode the same file at once. Store returns the image the cache keeps, which
  // can be the other command's, and that one is returned so that all share the same pixels.
  cv::Mat stored = imageCache_.Store(asset_id, std::move(image));
  log_.Debug("Image loaded and cached", {{"assetID", asset_id}, {"width", stored.cols}, {"height", stored.rows}});
  return stored;
}

// Images already handed out stay valid, since each cv::Mat holds its own reference to the pixels.
void AssetsDownloader::ClearCache() { imageCache_.Clear(); }

// Only the decoded images are dropped; the folder path and request settings remain, and calling it
// again does no harm.
base::Status AssetsDownloader::Close() {
  log_.Debug("🔒 Closing assets downloader");
  ClearCache();
  return base::Ok();
}

}  // namespace macro
