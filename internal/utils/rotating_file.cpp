#include "internal/utils/rotating_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "internal/utils/gzip_file.h"
#include "internal/utils/log_backups.h"

namespace internal::utils {
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Writes all of `bytes`, retrying short writes.
bool WriteAll(int fd, std::string_view bytes, int64_t& written) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    written += n;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

RotatingFile::RotatingFile(RotatingFileOptions options) : options_(std::move(options)) {}

RotatingFile::~RotatingFile() {
  {
    std::lock_guard lock(maint_mu_);
    maint_stop_ = true;
  }
  maint_cv_.notify_all();
  if (maint_thread_.joinable()) maint_thread_.join();
  std::lock_guard lock(mu_);
  Close();
}

std::chrono::system_clock::time_point RotatingFile::Now() const {
  return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

void RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (fd_ < 0 && !OpenExistingOrNew(bytes.size())) return;
  // A record larger than the limit on its own still gets written, into a
  // file of its own: dropping it would lose it.
  if (size_ > 0 && size_ + static_cast<int64_t>(bytes.size()) > options_.max_size) {
    Rotate();
    if (fd_ < 0) return;
  }
  if (!WriteAll(fd_, bytes, size_)) {
    const int err = errno;
    ReportFailure("write " + options_.path + ": " + ErrnoText(err));
    return;
  }
  failing_ = false;
}

bool RotatingFile::OpenExistingOrNew(size_t incoming) {
  // Leftovers of an earlier run (an interrupted compression) are handled too.
  ScheduleMaintenance();
  struct stat st{};
  if (::stat(options_.path.c_str(), &st) != 0) return OpenNew();
  if (st.st_size > 0 && st.st_size + static_cast<int64_t>(incoming) > options_.max_size) {
    Rotate();
    return fd_ >= 0;
  }
  fd_ = ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return OpenNew();
  size_ = st.st_size;
  return true;
}

bool RotatingFile::OpenNew() {
  fd_ =
      ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(options_.file_mode));
  if (fd_ < 0) {
    const int err = errno;
    ReportFailure("open " + options_.path + ": " + ErrnoText(err));
    return false;
  }
  struct stat st{};
  size_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
  return true;
}

void RotatingFile::Rotate() {
  Close();
  // Two rotations within one millisecond would share a name; the later one
  // moves on to the next free millisecond rather than replace a backup.
  auto t = Now();
  std::string backup = BackupPath(options_.path, t);
  while (Exists(backup) || Exists(backup + ".gz")) {
    t += std::chrono::milliseconds(1);
    backup = BackupPath(options_.path, t);
  }
  if (::rename(options_.path.c_str(), backup.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    // Keep appending to the old file rather than truncate it.
    ReportFailure("rename " + options_.path + " to " + backup + ": " + ErrnoText(err));
    fd_ = ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat st{};
    size_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    return;
  }
  ScheduleMaintenance();
  OpenNew();
}

void RotatingFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

void RotatingFile::ReportFailure(const std::string& what) {
  if (failing_) return;
  failing_ = true;
  std::fprintf(stderr, "log: %s\n", what.c_str());
}

void RotatingFile::ScheduleMaintenance() {
  std::lock_guard lock(maint_mu_);
  maint_pending_ = true;
  if (!maint_thread_.joinable()) maint_thread_ = std::thread([this] { MaintenanceLoop(); });
  maint_cv_.notify_all();
}

void RotatingFile::WaitForMaintenance() {
  std::unique_lock lock(maint_mu_);
  maint_cv_.wait(lock, [&] { return !maint_pending_ && !maint_running_; });
}

void RotatingFile::MaintenanceLoop() {
  std::unique_lock lock(maint_mu_);
  for (;;) {
    maint_cv_.wait(lock, [&] { return maint_pending_ || maint_stop_; });
    if (!maint_pending_) return;
    maint_pending_ = false;
    maint_running_ = true;
    lock.unlock();
    try {
      RunMaintenance();
    } catch (...) {
      std::fprintf(stderr, "log: pruning backups of %s failed\n", options_.path.c_str());
    }
    lock.lock();
    maint_running_ = false;
    maint_cv_.notify_all();
  }
}

void RotatingFile::RunMaintenance() {
  auto backups = ListBackups(options_.path);
  if (!backups) {
    std::fprintf(stderr, "log: %s\n", backups.error().What().c_str());
    return;
  }
  const BackupPlan plan = PlanBackups(std::move(*backups), options_.max_backups, options_.max_age, Now());
  for (const Backup& b : plan.remove) {
    if (b.plain) ::unlink(b.path.c_str());
    if (b.gz) ::unlink((b.path + ".gz").c_str());
  }
  if (!options_.compress) return;
  for (const Backup& b : plan.keep) {
    // A ".gz" beside its original is an interrupted compression: redo it.
    if (!b.plain) continue;
    auto zipped = GzipFile(b.path, b.path + ".gz");
    if (!zipped) {
      std::fprintf(stderr, "log: %s\n", zipped.error().What().c_str());
      continue;
    }
    ::unlink(b.path.c_str());
  }
}

}  // namespace internal::utils
