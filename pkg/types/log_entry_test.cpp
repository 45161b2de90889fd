/*
 * Pins down the printed form of timestamps, their split into local fields, the offset Now() picks
 * up, and the JSON of log entries. Most cases build a fixed instant with Utc() and attach an
 * offset by hand, so they do not depend on the machine's zone; the one test that does sets TZ
 * itself and puts it back.
 */
#include "pkg/types/log_entry.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace types {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The sum is in nanoseconds, while system_clock may tick more coarsely, so it has to be cast
// explicitly to the clock's own duration.
system_clock::time_point Utc(year_month_day day, nanoseconds since_midnight) {
  return time_point_cast<system_clock::duration>(sys_days(day) + since_midnight);
}

// The cases cover offsets that move the date back (02:00 at -05:30 is 20:30 the day before) or
// into the next year, a fraction with leading zeros, a time before 1970 and a leap day.
TEST(TimestampTest, Rfc3339Nano) {
  struct Case {
    system_clock::time_point time;
    int32_t offset;
    std::string out;
  } cases[] = {
      {Utc(2026y / 3 / 1, 13h + 5min + 9s), 0, "2026-03-01T13:05:09Z"},
      {Utc(2026y / 3 / 1, 13h + 5min + 9s + 123400000ns), 3600, "2026-03-01T14:05:09.1234+01:00"},
      {Utc(2026y / 3 / 1, 2h), -(5 * 3600 + 30 * 60), "2026-02-28T20:30:00-05:30"},
      {Utc(2026y / 12 / 31, 23h + 59min + 59s + 1ns), 0, "2026-12-31T23:59:59.000000001Z"},
      {Utc(2026y / 12 / 31, 23h + 30min), 3600, "2027-01-01T00:30:00+01:00"},
      {Utc(1969y / 12 / 31, 23h + 59min + 59s + 500ms), 0, "1969-12-31T23:59:59.5Z"},
      {Utc(2024y / 2 / 29, 0ns), 14 * 3600, "2024-02-29T14:00:00+14:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Timestamp::At(c.time, c.offset).Rfc3339Nano(), c.out);
}

TEST(TimestampTest, CivilFieldsInOwnOffset) {
  // 06:08:09.010 UTC with an offset of 3600 seconds reads 07:08:09, and 10 ms is 10,000,000 ns.
  auto t = Timestamp::At(Utc(2024y / 3 / 5, 6h + 8min + 9s + 10ms), 3600);
  auto c = t.ToCivil();
  EXPECT_EQ(c.Year, 2024);
  EXPECT_EQ(c.Month, 3);
  EXPECT_EQ(c.Day, 5);
  EXPECT_EQ(c.Hour, 7);
  EXPECT_EQ(c.Minute, 8);
  EXPECT_EQ(c.Second, 9);
  EXPECT_EQ(c.Nanosecond, 10'000'000);
}

TEST(TimestampTest, NowUsesTheLocalOffset) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", "XYZ-2", 1);  // POSIX rule: two hours east of UTC, no tzdata needed
  tzset();
  auto before = system_clock::now();
  Timestamp t = Timestamp::Now();
  auto after = system_clock::now();
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Makes the C library reread TZ, so later tests in this process see the restored zone.
  tzset();
  EXPECT_EQ(t.UtcOffsetSeconds, 7200);
  // The offset must not shift the stored instant, which stays between the two clock readings.
  EXPECT_GE(t.Time, before);
  EXPECT_LE(t.Time, after);
}

TEST(LogEntryTest, JsonKeysInOrderWithEmptyMetadata) {
  LogEntry e{Timestamp::At(Utc(2026y / 3 / 1, 13h + 5min + 9s + 120ms), 0), "INFO", "Starting device...", {}};
  nlohmann::ordered_json j = e;
  // Comparing the dumped text checks the key order too, which only the ordered type preserves.
  EXPECT_EQ(j.dump(),
            R"({"timestamp":"2026-03-01T13:05:09.12Z","level":"INFO","message":"Starting device...","metadata":{}})");
}

TEST(LogEntryTest, MetadataHoldsOnlyItsNonEmptyKeys) {
  struct Case {
    LogMetadata metadata;
    std::string out;
  } cases[] = {
      {{"7", "3", "boom"}, R"({"device_id":"7","group_id":"3","error":"boom"})"},
      {{"7", "", ""}, R"({"device_id":"7"})"},
      {{"", "", "boom"}, R"({"error":"boom"})"},
  };
  for (const auto& c : cases) {
    LogEntry e{Timestamp::At(Utc(2026y / 3 / 1, 0ns), 3600), "ERROR", "Failed: boom", c.metadata};
    nlohmann::ordered_json j = e;
    EXPECT_EQ(j["metadata"].dump(), c.out);
    EXPECT_EQ(j["timestamp"], "2026-03-01T01:00:00+01:00");
    nlohmann::json plain = e;
    // The plain type sorts its keys, so parsed values are compared here instead of text.
    EXPECT_EQ(plain["metadata"], nlohmann::json::parse(c.out));
  }
}

}  // namespace
}  // namespace types
