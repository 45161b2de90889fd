/*
 * Pins down the queued log buffer's behaviour from a single thread: which entries it keeps, which
 * it delivers as new, when it counts as dirty, and how an entry is formatted and echoed. Most
 * tests write numbered messages and compare the texts that come back, so a dropped, repeated or
 * reordered entry shows up as a wrong number. Two readers recur: GetNewLogs returns what has not
 * been read yet, while GetLogs returns everything held and also marks it read. The order of reads
 * within a test therefore matters.
 */
#include "pkg/macro/log_buffer.h"

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace macro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> Messages(const std::vector<types::LogEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.Message);
  return out;
}

// The second argument is a count, not an end: Range(51, 60) is "51" to "110".
std::vector<std::string> Range(int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(std::to_string(i));
  return out;
}

void WriteNumbered(QueuedLogBuffer& buffer, int first, int count) {
  for (int i = first; i < first + count; ++i) buffer.Info(std::to_string(i));
}

TEST(QueuedLogBufferTest, NewBufferIsEmptyAndClean) {
  auto buffer = NewQueuedLogBuffer(100);
  EXPECT_FALSE(buffer->IsDirty());
  EXPECT_THAT(buffer->GetLogs(), IsEmpty());
  EXPECT_THAT(buffer->GetNewLogs(), IsEmpty());
}

// Limits of 0 and -5 act as a limit of 1: "b" pushes out "a", and the buffer never becomes unable
// to hold an entry.
TEST(QueuedLogBufferTest, LimitBelowOneKeepsTheLatestEntry) {
  for (int limit : {0, -5}) {
    auto buffer = NewQueuedLogBuffer(limit);
    buffer->Info("a");
    buffer->Info("b");
    EXPECT_THAT(Messages(buffer->GetLogs()), ElementsAre("b")) << limit;
  }
}

TEST(QueuedLogBufferTest, HundredFirstEntryDropsTheFirst) {
  auto buffer = NewQueuedLogBuffer(100);
  WriteNumbered(*buffer, 1, 101);
  EXPECT_EQ(Messages(buffer->GetLogs()), Range(2, 100));
}

TEST(QueuedLogBufferTest, CursorFollowsEntriesWhenTheOldestIsDropped) {
  struct Case {
    const char* name;
    int before_read;  // entries written before the monitor reads
    int read_at;      // the monitor reads after this many (0: never)
    int after;        // entries written after the read
    std::vector<std::string> next;
  } cases[] = {
      // Everything read (cursor 100); one more: cursor 99, exactly the new one.
      {"cursor 100", 100, 100, 1, {"101"}},
      // Cursor 50 on a full buffer; ten more drop ten read entries: cursor 40,
      // still on entry 51, so the 50 unread entries and the ten new ones follow.
      {"cursor 50", 100, 50, 10, Range(51, 60)},
      // Cursor 0 on a full buffer: pushed-out entries are never delivered.
      {"cursor 0", 100, 0, 30, Range(31, 100)},
  };
  // Case "cursor 50" in numbers: write 1 to 50, read them, then write 100 - 50 + 10 = 60 more, 51
  // to 110. The buffer now holds 11 to 110, and the read must start at 51, not at the oldest entry
  // held.
  for (const auto& c : cases) {
    auto buffer = NewQueuedLogBuffer(100);
    WriteNumbered(*buffer, 1, c.read_at);
    // With read_at 0 the first write adds nothing and no read takes place, so the cursor is still
    // at the start when 130 entries go through a buffer of 100.
    if (c.read_at > 0) {
      EXPECT_EQ(buffer->GetNewLogs().size(), static_cast<size_t>(c.read_at)) << c.name;
    }
    WriteNumbered(*buffer, c.read_at + 1, c.before_read - c.read_at + c.after);
    EXPECT_TRUE(buffer->IsDirty()) << c.name;
    EXPECT_EQ(Messages(buffer->GetNewLogs()), c.next) << c.name;
    EXPECT_FALSE(buffer->IsDirty()) << c.name;
    // A second read straight after the first must be empty, which shows that the cursor moved to
    // the end and did not merely clear the dirty flag.
    EXPECT_THAT(buffer->GetNewLogs(), IsEmpty()) << c.name;
  }
}

TEST(QueuedLogBufferTest, GetLogsMarksEverythingRead) {
  auto buffer = NewQueuedLogBuffer(10);
  WriteNumbered(*buffer, 1, 3);
  EXPECT_EQ(buffer->GetLogs().size(), 3u);
  EXPECT_FALSE(buffer->IsDirty());
  EXPECT_THAT(buffer->GetNewLogs(), IsEmpty());
  buffer->Info("4");
  EXPECT_THAT(Messages(buffer->GetNewLogs()), ElementsAre("4"));
  // Reading moves the cursor but removes nothing, so all four entries are still returned after
  // both kinds of read.
  EXPECT_EQ(Messages(buffer->GetLogs()), Range(1, 4));
}

TEST(QueuedLogBufferTest, LevelsAndMetadata) {
  auto buffer = NewQueuedLogBuffer(10);
  buffer->SetMetadata("7", "3");
  buffer->Debug("d");
  buffer->Info("i");
  buffer->User("u");
  buffer->Warn("w");
  // An error given here appears twice in the entry: appended to the message after ": " and alone
  // in the metadata. With nullopt the message stays bare and the metadata error empty.
  buffer->Error("Failed", base::Error("boom"));
  buffer->Error("Failed", std::nullopt);
  buffer->Operation("Tap", base::Error("lost"));
  buffer->Operation("Tap", std::nullopt);
  EXPECT_TRUE(buffer->WriteWithLevel("CUSTOM", "c").has_value());

  struct Want {
    std::string level, message, error;
  } want[] = {
      {"DEBUG", "d", ""},
      {"INFO", "i", ""},
      {"USER", "u", ""},
      {"WARN", "w", ""},
      {"ERROR", "Failed: boom", "boom"},
      {"ERROR", "Failed", ""},
      {"OPERATION", "Tap: lost", "lost"},
      {"OPERATION", "Tap", ""},
      {"CUSTOM", "c", ""},
  };
  auto logs = buffer->GetLogs();
  // Stops the test on a different count, since the loop below indexes want by the position in
  // logs.
  ASSERT_EQ(logs.size(), std::size(want));
  for (size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(logs[i].Level, want[i].level) << i;
    EXPECT_EQ(logs[i].Message, want[i].message) << i;
    EXPECT_EQ(logs[i].Metadata, (types::LogMetadata{"7", "3", want[i].error})) << i;
  }
}

TEST(QueuedLogBufferTest, MetadataAppliesToLaterEntriesOnly) {
  auto buffer = NewQueuedLogBuffer(10);
  buffer->Info("before");
  buffer->SetMetadata("12", "4");
  buffer->Info("after");
  auto logs = buffer->GetLogs();
  ASSERT_EQ(logs.size(), 2u);
  // Entries keep the metadata in force when they were written; the later SetMetadata does not
  // reach back to "before".
  EXPECT_EQ(logs[0].Metadata, types::LogMetadata{});
  EXPECT_EQ(logs[1].Metadata, (types::LogMetadata{"12", "4", ""}));
}

TEST(QueuedLogBufferTest, EntryTimestampIsNowInTheLocalOffset) {
  auto buffer = NewQueuedLogBuffer(10);
  auto before = system_clock::now();
  buffer->Info("x");
  auto after = system_clock::now();
  auto entry = buffer->GetLogs().at(0);
  // The clock is read on both sides of the write, so the entry's time must fall between the two
  // readings, with no tolerance to choose.
  EXPECT_GE(entry.Timestamp.Time, before);
  EXPECT_LE(entry.Timestamp.Time, after);
  EXPECT_EQ(entry.Timestamp.UtcOffsetSeconds, types::Timestamp::Now().UtcOffsetSeconds);
}

TEST(QueuedLogBufferTest, WritersReturnByteCounts) {
  auto buffer = NewQueuedLogBuffer(10);
  const uint8_t bytes[] = {'h', 'e', 'l', 'l', 'o'};
  auto written = buffer->Write(bytes);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, 5u);
  auto text = buffer->WriteString("grüß");
  ASSERT_TRUE(text.has_value());
  // Bytes are counted, not characters: in UTF-8 "g" and "r" take one each, "ü" and "ß" two each,
  // which makes 6.
  EXPECT_EQ(*text, 6u);
  auto logs = buffer->GetLogs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].Level, "INFO");
  EXPECT_EQ(logs[0].Message, "hello");
  EXPECT_EQ(logs[1].Message, "grüß");
}

TEST(QueuedLogBufferTest, ClearMarksDirtyAndRestartsDelivery) {
  auto buffer = NewQueuedLogBuffer(10);
  WriteNumbered(*buffer, 1, 5);
  EXPECT_EQ(buffer->GetNewLogs().size(), 5u);
  buffer->Clear();
  // Clearing counts as a change even though no entry is new: a monitor that polls IsDirty is
  // prompted to look again. Its next GetNewLogs returns nothing and resets the flag.
  EXPECT_TRUE(buffer->IsDirty());
  EXPECT_THAT(buffer->GetNewLogs(), IsEmpty());
  EXPECT_FALSE(buffer->IsDirty());
  EXPECT_THAT(buffer->GetLogs(), IsEmpty());
  WriteNumbered(*buffer, 6, 2);
  // The cursor stood at 5 before the clear. Had it stayed there, 6 and 7 would lie before it and
  // never be delivered.
  EXPECT_THAT(Messages(buffer->GetNewLogs()), ElementsAre("6", "7"));
}

// Five writes into three places leave 3, 4 and 5, with the oldest already pushed out. After the
// clear, four more writes must again keep the last three in order, whatever position the storage
// had reached.
TEST(QueuedLogBufferTest, ClearOnAWrappedBufferKeepsOrder) {
  auto buffer = NewQueuedLogBuffer(3);
  WriteNumbered(*buffer, 1, 5);
  buffer->Clear();
  WriteNumbered(*buffer, 6, 4);
  EXPECT_THAT(Messages(buffer->GetLogs()), ElementsAre("7", "8", "9"));
}

TEST(QueuedLogBufferTest, GetAndClearLogs) {
  auto buffer = NewQueuedLogBuffer(10);
  WriteNumbered(*buffer, 1, 3);
  EXPECT_EQ(Messages(buffer->GetAndClearLogs()), Range(1, 3));
  // Unlike Clear, taking the entries leaves the buffer not dirty: the caller already has all there
  // was.
  EXPECT_FALSE(buffer->IsDirty());
  EXPECT_THAT(buffer->GetLogs(), IsEmpty());
  buffer->Info("4");
  EXPECT_THAT(Messages(buffer->GetNewLogs()), ElementsAre("4"));
}

TEST(QueuedLogBufferTest, GetAndClearLogsOnEmptyChangesNothing) {
  auto buffer = NewQueuedLogBuffer(10);
  EXPECT_THAT(buffer->GetAndClearLogs(), IsEmpty());
  EXPECT_FALSE(buffer->IsDirty());

  buffer->Info("x");
  buffer->Clear();  // empty and dirty
  EXPECT_THAT(buffer->GetAndClearLogs(), IsEmpty());
  // On an empty buffer the call also leaves the flag alone, so the pending notice of the earlier
  // Clear is not lost.
  EXPECT_TRUE(buffer->IsDirty());
}

TEST(QueuedLogBufferTest, CallbackRunsOutsideTheLock) {
  auto buffer = NewQueuedLogBuffer(10);
  buffer->SetMetadata("7", "");
  std::vector<std::string> seen;
  size_t stored_when_called = 0;
  buffer->SetCallback([&](const types::LogEntry& e) {
    seen.push_back(e.Message + "/" + e.Metadata.DeviceID);
    // Would deadlock if the buffer still held its lock.
    stored_when_called = buffer->GetFormattedLogs().size();
  });
  buffer->Info("a");
  buffer->Error("b", base::Error("c"));
  // Checked without any waiting, so the callback has to have run by the time Info and Error
  // return.
  EXPECT_THAT(seen, ElementsAre("a/7", "b: c/7"));
  // The second call already counts two entries, so an entry is stored before its callback runs.
  EXPECT_EQ(stored_when_called, 2u);

  // A null callback switches the notification off; "d" is written but seen stays at two.
  buffer->SetCallback(nullptr);
  buffer->Info("d");
  EXPECT_EQ(seen.size(), 2u);
}

system_clock::time_point Utc(year_month_day day, nanoseconds since_midnight) {
  // The sum is in nanoseconds, and system_clock may tick more coarsely, so an explicit cast is
  // needed. It cuts off rather than rounds, which keeps 999999999ns within the same second.
  return time_point_cast<system_clock::duration>(sys_days(day) + since_midnight);
}

types::LogEntry Entry(types::Timestamp ts, std::string level, std::string message, types::LogMetadata metadata) {
  types::LogEntry e;
  e.Timestamp = ts;
  e.Level = std::move(level);
  e.Message = std::move(message);
  e.Metadata = std::move(metadata);
  return e;
}

TEST(QueuedLogBufferTest, FormatEntry) {
  // 19800 seconds, or 5:30 hours. Added to 20:00 UTC on 31 December it gives 01:30 on 1 January,
  // so the offset must carry into the date and the year as well.
  const int32_t kIndia = 5 * 3600 + 30 * 60;
  auto morning = Utc(2024y / 3 / 5, 7h + 8min + 9s + 10ms);
  struct Case {
    types::LogEntry entry;
    std::string out;
  } cases[] = {
      {Entry(types::Timestamp::At(morning, 0), "INFO", "hello", {}), "[2024-03-05 07:08:09.010] INFO  | hello"},
      // The entry's own offset, not the process's zone.
      {Entry(types::Timestamp::At(Utc(2024y / 3 / 5, 1h + 38min + 9s + 10ms), kIndia), "INFO", "hello", {}),
       "[2024-03-05 07:08:09.010] INFO  | hello"},
      {Entry(types::Timestamp::At(Utc(2024y / 12 / 31, 20h), kIndia), "WARN", "w", {}),
       "[2025-01-01 01:30:00.000] WARN  | w"},
      // Milliseconds are truncated, not rounded.
      {Entry(types::Timestamp::At(Utc(2024y / 1 / 2, 3h + 4min + 5s + 999999999ns), 0), "DEBUG", "d", {}),
       "[2024-01-02 03:04:05.999] DEBUG | d"},
      {Entry(types::Timestamp::At(Utc(2024y / 1 / 2, 5ms), 0), "USER", "u", {}), "[2024-01-02 00:00:00.005] USER  | u"},
      {Entry(types::Timestamp::At(morning, 0), "OPERATION", "op", {}), "[2024-03-05 07:08:09.010] OPERATION | op"},
      {Entry(types::Timestamp::At(morning, 0), "ERROR", "Failed: boom", {"7", "3", "boom"}),
       "[2024-03-05 07:08:09.010] ERROR | Failed: boom | Device: 7 | Error: boom"},
      {Entry(types::Timestamp::At(morning, 0), "INFO", "m", {"7", "3", ""}),
       "[2024-03-05 07:08:09.010] INFO  | m | Device: 7"},
      {Entry(types::Timestamp::At(morning, 0), "ERROR", "m", {"", "3", "boom"}),
       "[2024-03-05 07:08:09.010] ERROR | m | Error: boom"},
  };
  // The level is padded to five characters and a longer one such as OPERATION is left whole.
  // Device and error parts appear only when not empty, and the "3" in the metadata is never
  // printed.
  for (const auto& c : cases) EXPECT_EQ(QueuedLogBuffer::FormatEntry(c.entry), c.out);
}

TEST(QueuedLogBufferTest, GetFormattedLogsInOrder) {
  auto buffer = NewQueuedLogBuffer(2);
  buffer->SetMetadata("7", "3");
  WriteNumbered(*buffer, 1, 3);
  auto logs = buffer->GetLogs();
  auto formatted = buffer->GetFormattedLogs();
  ASSERT_EQ(formatted.size(), 2u);
  // Limit 2 with three writes leaves "2" and "3". Comparing with FormatEntry on the stored entry
  // avoids having to know the timestamp.
  EXPECT_EQ(formatted[0], QueuedLogBuffer::FormatEntry(logs[0]));
  EXPECT_THAT(formatted[1], ::testing::EndsWith("] INFO  | 3 | Device: 7"));
}

TEST(QueuedLogBufferTest, EchoWritesEntriesWhileOn) {
  std::ostringstream out;
  auto buffer = NewQueuedLogBuffer(10, out);
  buffer->Info("before");
  buffer->SetLiveLogging(true);
  buffer->SetLiveLogging(true);  // already on: still one echo
  buffer->Info("during");
  buffer->SetLiveLogging(false);
  buffer->Info("after");
  buffer->SetLiveLogging(true);
  buffer->Info("again");
  // Switching off must wait until queued entries are written: the stream is read right afterwards
  // with no other synchronisation.
  buffer->SetLiveLogging(false);
  auto logs = buffer->GetLogs();
  ASSERT_EQ(logs.size(), 4u);
  // Only entries 1 and 3 were written while the echo was on. Switching on does not replay "before"
  // or "after", though both are still held in the buffer.
  EXPECT_EQ(out.str(), QueuedLogBuffer::FormatEntry(logs[1]) + "\n" + QueuedLogBuffer::FormatEntry(logs[3]) + "\n");
}

// Nothing switches the echo off here, so the destructor has to write out "x" before it ends the
// task. The stream is declared outside the block because the buffer uses it until then.
TEST(QueuedLogBufferTest, DestroyingStopsTheEcho) {
  std::ostringstream out;
  {
    auto buffer = NewQueuedLogBuffer(10, out);
    buffer->SetLiveLogging(true);
    buffer->Info("x");
  }
  EXPECT_THAT(out.str(), ::testing::EndsWith("] INFO  | x\n"));
}

}  // namespace
}  // namespace macro
