// Record times as text: RFC 3339, in local time with its offset ("Z" when
// the offset is zero), to the second for console lines and with
// nanoseconds (trailing zeros of the fraction dropped) for log files.
#pragma once

#include <chrono>
#include <string>

namespace internal::utils {

// The local time zone's offset from UTC at `t`, in seconds.
int LocalUtcOffset(std::chrono::system_clock::time_point t);

// 2006-01-02T15:04:05+07:00 at the given offset.
std::string FormatRFC3339(std::chrono::system_clock::time_point t, int utc_offset_seconds);
// 2006-01-02T15:04:05.999999999+07:00 without trailing zeros (and without
// the point when the fraction is zero).
std::string FormatRFC3339Nano(std::chrono::system_clock::time_point t, int utc_offset_seconds);

inline std::string FormatLocalRFC3339(std::chrono::system_clock::time_point t) {
  return FormatRFC3339(t, LocalUtcOffset(t));
}
inline std::string FormatLocalRFC3339Nano(std::chrono::system_clock::time_point t) {
  return FormatRFC3339Nano(t, LocalUtcOffset(t));
}

}  // namespace internal::utils
