// A log file rotated by size. The file is opened (appending) on the first
// write; before a write that would take it past `max_size` it is closed and
// renamed to a backup (see log_backups.h) and a new file is started. Then,
// on a background thread so that writers are not held up, backups beyond
// the newest `max_backups` or older than `max_age` are deleted and the rest
// gzip-compressed. Failures never reach the writer; they are reported on
// standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "internal/utils/log_output.h"
#include "internal/utils/logger.h"

namespace internal::utils {

inline constexpr int64_t kDefaultLogMaxSize = int64_t{100} * 1024 * 1024;

struct RotatingFileOptions {
  std::string path;
  int64_t max_size = kDefaultLogMaxSize;
  int max_backups = 5;  // 0: keep any number
  std::chrono::system_clock::duration max_age = std::chrono::days(14);  // zero: any age
  bool compress = true;
  // Permissions of a new log file (less the umask); compressed backups keep
  // the permissions of the file they were made from.
  int file_mode = 0644;
  WallClock clock;  // rotation times and backup ages; default: the system clock
};

class RotatingFile : public Output {
 public:
  explicit RotatingFile(RotatingFileOptions options);
  // Closes the file after finishing any pending pruning and compression.
  ~RotatingFile() override;
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  void Write(std::string_view bytes) override;

  // Blocks until the backups known so far are pruned and compressed.
  void WaitForMaintenance();

 private:
  std::chrono::system_clock::time_point Now() const;
  bool OpenExistingOrNew(size_t incoming);  // under mu_
  bool OpenNew();                           // under mu_
  void Rotate();                            // under mu_
  void Close();                             // under mu_
  void ReportFailure(const std::string& what);
  void ScheduleMaintenance();
  void MaintenanceLoop();
  void RunMaintenance();

  const RotatingFileOptions options_;

  std::mutex mu_;  // the open file
  int fd_ = -1;
  int64_t size_ = 0;
  bool failing_ = false;  // report a failure once until writes work again

  std::mutex maint_mu_;  // the background pruning and compression
  std::condition_variable maint_cv_;
  bool maint_pending_ = false;
  bool maint_running_ = false;
  bool maint_stop_ = false;
  std::thread maint_thread_;
};

}  // namespace internal::utils
