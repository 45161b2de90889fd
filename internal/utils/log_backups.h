// Naming and pruning of rotated log files. A backup of "dir/name.log" is
// "dir/name-2006-01-02T15-04-05.000.log" (the rotation time in UTC), later
// compressed to the same name plus ".gz".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace internal::utils {

// "2006-01-02T15-04-05.000" in UTC.
std::string FormatBackupTime(std::chrono::system_clock::time_point t);
// The inverse of FormatBackupTime, exactly that form only.
std::optional<std::chrono::system_clock::time_point> ParseBackupTime(std::string_view text);

// The backup path of the log file `log_path` rotated at `t`.
std::string BackupPath(const std::string& log_path, std::chrono::system_clock::time_point t);

// One rotated file on disk: its stem (backup path without ".gz") and which
// of the uncompressed and compressed forms exist.
struct Backup {
  std::string path;
  std::chrono::system_clock::time_point time;
  bool plain = false;
  bool gz = false;
};

// The backups of `log_path` in its folder, newest first. Other files are
// ignored.
base::Result<std::vector<Backup>> ListBackups(const std::string& log_path);

struct BackupPlan {
  std::vector<Backup> remove;  // beyond the count or too old
  std::vector<Backup> keep;    // newest first
};

// Keeps at most `max_backups` (0: any number) of the newest `backups` that
// are not older than `max_age` (zero: any age) at `now`.
BackupPlan PlanBackups(std::vector<Backup> backups, int max_backups, std::chrono::system_clock::duration max_age,
                       std::chrono::system_clock::time_point now);

}  // namespace internal::utils
