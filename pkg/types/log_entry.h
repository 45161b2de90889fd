// The run-log record that flows from a device run to the workbench UI.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "pkg/types/kinds.h"

namespace types {

// A point in time together with the UTC offset it was observed in, so that
// entries print in the zone they were written in.
struct Timestamp {
  std::chrono::system_clock::time_point Time;
  // Seconds east of UTC.
  int32_t UtcOffsetSeconds = 0;

  // Now, in the process's local time zone.
  static Timestamp Now();
  // A given time in a given offset (tests, replays).
  static Timestamp At(std::chrono::system_clock::time_point time, int32_t utc_offset_seconds);

  // The wall-clock fields in this timestamp's own offset.
  struct Civil {
    int32_t Year = 1970;
    int32_t Month = 1;  // 1-12
    int32_t Day = 1;    // 1-31
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Nanosecond = 0;
  };
  Civil ToCivil() const;

  // RFC 3339 in this timestamp's offset with up to nine fractional digits,
  // trailing zeros dropped (no fraction when zero), "Z" for a zero offset:
  // "2026-03-01T14:05:09.1234+01:00".
  std::string Rfc3339Nano() const;

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct LogMetadata {
  std::string DeviceID;  // "device_id", left out when empty
  std::string GroupID;   // "group_id", left out when empty
  std::string Error;     // "error", left out when empty

  friend bool operator==(const LogMetadata&, const LogMetadata&) = default;
};

struct LogEntry {
  types::Timestamp Timestamp;
  LogLevel Level;
  std::string Message;
  LogMetadata Metadata;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// {"timestamp", "level", "message", "metadata"} in that order; "metadata" is
// always written, `{}` when it holds nothing. Only the ordered json type keeps
// that key order; the plain one sorts keys.
void to_json(nlohmann::json& j, const LogMetadata& metadata);
void to_json(nlohmann::ordered_json& j, const LogMetadata& metadata);
void to_json(nlohmann::json& j, const LogEntry& entry);
void to_json(nlohmann::ordered_json& j, const LogEntry& entry);

}  // namespace types
