/*
 * Formats a time point as RFC 3339 text for a given UTC offset, and looks up the local offset for
 * a moment. The public formatters share one helper and differ only in whether it writes the
 * fraction.
 */
#include "internal/utils/log_time.h"

#include <ctime>

#include <fmt/format.h>

namespace internal::utils {
namespace {

using std::chrono::system_clock;

std::string Format(system_clock::time_point t, int offset, bool nanos) {
  using namespace std::chrono;
  // Rounding down keeps the fraction from being negative for times before 1970.
  const auto secs = floor<seconds>(t);
  const auto frac = duration_cast<nanoseconds>(t - secs).count();
  // The offset is added before the split into day and time, so the date rolls over too: 23:30 at
  // +7200 becomes 01:30 on the next day.
  const auto local = secs + seconds(offset);
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss hms(local - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (nanos && frac != 0) {
    // Padded to nine digits before trimming: 120000000 ns gives "12", and 5000000 ns gives "005".
    std::string digits = fmt::format("{:09}", frac);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  if (offset == 0) return out + "Z";
  const char sign = offset < 0 ? '-' : '+';
  const int abs = offset < 0 ? -offset : offset;
  // 20700 seconds gives +05:45: 20700 / 3600 is 5, and 345 minutes % 60 is 45.
  return out + fmt::format("{}{:02}:{:02}", sign, abs / 3600, abs / 60 % 60);
}

}  // namespace

// Depends on `t` because the offset can change with daylight saving time. When the conversion
// fails, 0 makes the text come out in UTC.
int LocalUtcOffset(system_clock::time_point t) {
  const std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  if (localtime_r(&tt, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

std::string FormatRFC3339(system_clock::time_point t, int utc_offset_seconds) {
  return Format(t, utc_offset_seconds, false);
}

std::string FormatRFC3339Nano(system_clock::time_point t, int utc_offset_seconds) {
  return Format(t, utc_offset_seconds, true);
}

}  // namespace internal::utils
