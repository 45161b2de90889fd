/*
 * Names rotated log files, finds them again on disk and decides which ones to drop. BackupPath and
 * ListBackups split the log path in the same way, and the time is written and parsed in one
 * fixed-width form, so a name made by the first is recognised by the second. PlanBackups only
 * sorts the list into two groups; deleting files is left to its caller.
 */
#include "internal/utils/log_backups.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include <fmt/format.h>

namespace internal::utils {
namespace {

using std::chrono::system_clock;

constexpr std::string_view kGz = ".gz";
constexpr size_t kTimeLength = 23;  // 2006-01-02T15-04-05.000

struct LogName {
  std::string dir;     // with trailing slash, or empty
  std::string prefix;  // "name-"
  std::string ext;     // ".log", or empty
};

// "/var/log/app.log" gives dir "/var/log/", prefix "app-" and ext ".log". The dot is looked for
// after the last slash, so a dot in a folder name does not count.
LogName SplitLogName(const std::string& log_path) {
  LogName n;
  const size_t slash = log_path.rfind('/');
  std::string file = log_path;
  if (slash != std::string::npos) {
    n.dir = log_path.substr(0, slash + 1);
    file = log_path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) {
    n.ext = file.substr(dot);
    file.resize(dot);
  }
  n.prefix = file + "-";
  return n;
}

// The caller makes sure that `pos + count` lies within `text`; there is no bounds check here.
std::optional<int> Digits(std::string_view text, size_t pos, size_t count) {
  int v = 0;
  for (size_t i = pos; i < pos + count; i++) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::string FormatBackupTime(system_clock::time_point t) {
  using namespace std::chrono;
  // floor rounds down even for times before 1970, which keeps the time of day below from going
  // negative. Anything finer than a millisecond is lost.
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day ymd(day);
  const hh_mm_ss hms(ms - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

std::optional<system_clock::time_point> ParseBackupTime(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != kTimeLength) return std::nullopt;
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd.ddd";
  // Checking every position first means that the Digits calls below cannot return nullopt and may
  // be dereferenced directly.
  for (size_t i = 0; i < kTimeLength; i++) {
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return std::nullopt;
  }
  const int y = *Digits(text, 0, 4), mo = *Digits(text, 5, 2), d = *Digits(text, 8, 2);
  const int h = *Digits(text, 11, 2), mi = *Digits(text, 14, 2), s = *Digits(text, 17, 2);
  const int ms = *Digits(text, 20, 3);
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // The shape alone would let through dates such as 2023-02-30 or an hour of 24.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return system_clock::time_point(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

std::string BackupPath(const std::string& log_path, system_clock::time_point t) {
  const LogName n = SplitLogName(log_path);
  return n.dir + n.prefix + FormatBackupTime(t) + n.ext;
}

base::Result<std::vector<Backup>> ListBackups(const std::string& log_path) {
  const LogName n = SplitLogName(log_path);
  // "." serves only to open the folder; the resulting paths keep the empty `dir`, so they match
  // what BackupPath builds.
  const std::string dir = n.dir.empty() ? "." : n.dir;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return base::Fail(
        base::Errorf("can't read log file directory: open {}: {}", dir, std::generic_category().message(errno)));
  }
  std::map<std::string, Backup> found;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    const bool gz = name.ends_with(kGz);
    if (gz) name.remove_suffix(kGz.size());
    if (!name.starts_with(n.prefix) || !name.ends_with(n.ext)) continue;
    // Skips the backups of logs whose names merely start alike: for "app.log",
    // "app-old-2006-01-02T15-04-05.000.log" has the right prefix and ending but is four characters
    // too long.
    if (name.size() != n.prefix.size() + kTimeLength + n.ext.size()) continue;
    auto t = ParseBackupTime(name.substr(n.prefix.size(), kTimeLength));
    if (!t) continue;
    // Keyed by the name without ".gz", so a backup present in both forms becomes one entry with
    // both flags set and counts once towards the limit.
    Backup& b = found[std::string(name)];
    b.path = n.dir + std::string(name);
    b.time = *t;
    (gz ? b.gz : b.plain) = true;
  }
  ::closedir(d);
  std::vector<Backup> out;
  for (auto& [_, b] : found) out.push_back(std::move(b));
  std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) { return a.time > b.time; });
  return out;
}

BackupPlan PlanBackups(std::vector<Backup> backups, int max_backups, system_clock::duration max_age,
                       system_clock::time_point now) {
  // Sorted here again because the count limit relies on the index being the rank by age, whatever
  // order the caller used.
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.time > b.time; });
  BackupPlan plan;
  for (size_t i = 0; i < backups.size(); i++) {
    // With `max_backups` 3, indexes 0 to 2 stay and index 3 onwards goes. Zero or less switches
    // the limit off.
    const bool beyond_count = max_backups > 0 && i >= static_cast<size_t>(max_backups);
    // A backup exactly `max_age` old is still kept.
    const bool too_old = max_age > system_clock::duration::zero() && backups[i].time < now - max_age;
    (beyond_count || too_old ? plan.remove : plan.keep).push_back(std::move(backups[i]));
  }
  return plan;
}

}  // namespace internal::utils
