/*
 * Stamps run-log entries with a time and its UTC offset, and turns them into JSON. Now() pairs the
 * clock with the local offset, ToCivil() shifts the time by that offset and splits it into
 * calendar fields, and Rfc3339Nano() prints those fields. The JSON templates at the end use that
 * text for the entry's timestamp and serve both the sorted and the ordered json type.
 */
#include "pkg/types/log_entry.h"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace types {

namespace {

// The local zone's offset at `seconds`. localtime_r takes a process-wide
// lock on every call, and every run-log entry of every run asks; an
// offset can only change on a whole second, so each thread remembers the
// last second it converted.
int32_t LocalOffsetAt(std::time_t seconds) {
  thread_local std::time_t cached_second = -1;
  thread_local int32_t cached_offset = 0;
  if (seconds == cached_second) return cached_offset;
  std::tm local{};
  int32_t offset = 0;
  // tm_gmtoff counts seconds east of UTC, the same sign as UtcOffsetSeconds. If the conversion
  // fails the offset stays 0, which prints as UTC.
  if (localtime_r(&seconds, &local) != nullptr) offset = static_cast<int32_t>(local.tm_gmtoff);
  cached_second = seconds;
  cached_offset = offset;
  return offset;
}

}  // namespace

Timestamp Timestamp::Now() {
  auto now = std::chrono::system_clock::now();
  // Both parts come from one clock reading, so the offset belongs to the stored instant even
  // around a daylight saving change.
  return At(now, LocalOffsetAt(std::chrono::system_clock::to_time_t(now)));
}

Timestamp Timestamp::At(std::chrono::system_clock::time_point time, int32_t utc_offset_seconds) {
  Timestamp t;
  t.Time = time;
  t.UtcOffsetSeconds = utc_offset_seconds;
  return t;
}

Timestamp::Civil Timestamp::ToCivil() const {
  using namespace std::chrono;
  // After the shift the value is read as if it were UTC, which yields the wall-clock fields
  // without another zone lookup.
  auto local = time_point_cast<nanoseconds>(Time) + seconds(UtcOffsetSeconds);
  // floor, not truncation, keeps times before 1970 right: half a second before the epoch falls on
  // 1969-12-31 with 86399.5 s into the day, not on 1970-01-01 with a negative remainder.
  auto day = floor<days>(local);
  year_month_day ymd(day);
  auto in_day = local - day;  // [0, 24h)
  auto secs = floor<seconds>(in_day);
  Civil c;
  c.Year = static_cast<int>(ymd.year());
  c.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.Hour = static_cast<int32_t>(secs.count() / 3600);
  // For 50709 seconds into the day: 50709 / 3600 is hour 14, 50709 / 60 = 845 and 845 % 60 is
  // minute 5, and 50709 % 60 is second 9.
  c.Minute = static_cast<int32_t>(secs.count() / 60 % 60);
  c.Second = static_cast<int32_t>(secs.count() % 60);
  c.Nanosecond = static_cast<int32_t>((in_day - secs).count());
  return c;
}

std::string Timestamp::Rfc3339Nano() const {
  Civil c = ToCivil();
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
  if (c.Nanosecond != 0) {
    // Padding to nine digits keeps the leading zeros: 10000000 ns becomes "010000000", then "01".
    // The non-zero check above guarantees a digit to stop at; otherwise only a bare '.' would
    // remain.
    std::string fraction = fmt::format("{:09}", c.Nanosecond);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (UtcOffsetSeconds == 0) return out + "Z";
  // The sign is printed separately, so the division works on the magnitude: -19800 gives 330
  // minutes and "-05:30".
  int32_t minutes = std::abs(UtcOffsetSeconds) / 60;
  out += fmt::format("{}{:02}:{:02}", UtcOffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out;
}

namespace {

template <typename Json>
Json MetadataJson(const LogMetadata& m) {
  // Starting from an object makes empty metadata print as {} and not as null.
  Json j = Json::object();
  if (!m.DeviceID.empty()) j["device_id"] = m.DeviceID;
  if (!m.GroupID.empty()) j["group_id"] = m.GroupID;
  if (!m.Error.empty()) j["error"] = m.Error;
  return j;
}

template <typename Json>
Json EntryJson(const LogEntry& e) {
  Json j = Json::object();
  j["timestamp"] = e.Timestamp.Rfc3339Nano();
  j["level"] = e.Level;
  j["message"] = e.Message;
  j["metadata"] = MetadataJson<Json>(e.Metadata);
  return j;
}

}  // namespace

void to_json(nlohmann::json& j, const LogMetadata& m) { j = MetadataJson<nlohmann::json>(m); }
void to_json(nlohmann::ordered_json& j, const LogMetadata& m) { j = MetadataJson<nlohmann::ordered_json>(m); }
void to_json(nlohmann::json& j, const LogEntry& e) { j = EntryJson<nlohmann::json>(e); }
void to_json(nlohmann::ordered_json& j, const LogEntry& e) { j = EntryJson<nlohmann::ordered_json>(e); }

}  // namespace types
