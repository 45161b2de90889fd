// The run log of one device run: a bounded list of entries that the run, its
// commands and the device-run manager write, and that the status poller
// reads incrementally through a read cursor and a dirty mark.
//
// Lock use: the buffer's lock is the innermost lock of the engine. It takes
// no other lock while holding it and calls no callback under it, so writers
// may hold their own locks while they write here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "pkg/types/log_entry.h"
#include "pkg/types/logger.h"

namespace macro {

class LogEchoQueue;

class QueuedLogBuffer : public types::Logger {
 public:
  using Callback = std::function<void(const types::LogEntry&)>;

  // How many entries the console echo holds back at most; further entries
  // are not echoed until the echo task catches up.
  static constexpr size_t kEchoCapacity = 100;

  // `limit` below 1 is taken as 1: a buffer always keeps the latest entry.
  // `echo_out` receives the console echo and must outlive the buffer.
  explicit QueuedLogBuffer(int limit, std::ostream& echo_out);
  ~QueuedLogBuffer() override;

  QueuedLogBuffer(const QueuedLogBuffer&) = delete;
  QueuedLogBuffer& operator=(const QueuedLogBuffer&) = delete;

  // Device and group identifiers copied into every later entry; the error
  // text of later entries is empty unless an error is given.
  void SetMetadata(std::string_view device_id, std::string_view group_id);
  // Receives every appended entry, on the writer's thread, after the buffer's
  // lock is released. Null removes it.
  void SetCallback(Callback callback);
  // Switches the console echo. Switching off returns once the echo task has
  // written what was queued and ended.
  void SetLiveLogging(bool on);

  void Debug(std::string_view message) override;
  void Info(std::string_view message) override;
  void User(std::string_view message) override;
  void Warn(std::string_view message) override;
  // "message: error" when an error is given; its text also goes into the
  // entry's metadata.
  void Error(std::string_view message, const base::OptionalError& error) override;
  void Operation(std::string_view message, const base::OptionalError& error) override;

  // The length of `message` in bytes; never fails.
  base::Result<size_t> WriteWithLevel(std::string_view level, std::string_view message);
  // An "INFO" entry of the bytes as text; the number of bytes.
  base::Result<size_t> Write(std::span<const uint8_t> bytes);
  // An "INFO" entry; the length of `text` in bytes.
  base::Result<size_t> WriteString(std::string_view text);

  // Every stored entry, oldest first; nothing is new afterwards.
  std::vector<types::LogEntry> GetLogs() override;
  // The entries not yet handed out, oldest first; the dirty mark is cleared in
  // the same locked step.
  std::vector<types::LogEntry> GetNewLogs();
  // Every stored entry, then the buffer emptied. An empty buffer is left as it
  // is, dirty mark included.
  std::vector<types::LogEntry> GetAndClearLogs();
  // Empties the buffer and marks it dirty, so that the monitor reports the
  // clearing.
  void Clear() override;
  // Whether an entry was appended or the buffer cleared since it was last
  // read.
  bool IsDirty() const;

  // "[2024-03-05 07:08:09.010] INFO  | message | Device: 7 | Error: boom", in
  // the entry's own UTC offset; the device and error parts only when set.
  static std::string FormatEntry(const types::LogEntry& entry);
  std::vector<std::string> GetFormattedLogs() const;

 private:
  types::LogEntry BuildEntry(std::string_view level, std::string_view message, const base::OptionalError& error) const;
  void Append(types::LogEntry entry);
  // The stored entries in order; caller holds mu_.
  std::vector<types::LogEntry> CopyFrom(size_t first) const;
  void ResetLocked();
  void StopEcho();

  mutable std::shared_mutex mu_;
  // A ring of at most limit_ entries; the oldest sits at head_ once full.
  std::vector<types::LogEntry> logs_;
  size_t head_ = 0;
  const size_t limit_;
  int32_t next_read_idx_ = 0;
  std::atomic<bool> is_dirty_{false};
  types::LogMetadata metadata_;
  // Shared so that an append copies it under the lock and calls it outside.
  std::shared_ptr<const Callback> callback_;
  // Set while the echo is on; an append captures it under the lock, so an
  // entry appended while the echo is off is never echoed.
  std::shared_ptr<LogEchoQueue> live_queue_;

  std::ostream* const echo_out_;
  // Serialises switching; guards live_thread_. Never taken under mu_.
  std::mutex live_switch_mu_;
  std::thread live_thread_;
};

// A buffer for `limit` entries (at least 1) echoing to `echo_out`, standard
// output by default.
std::shared_ptr<QueuedLogBuffer> NewQueuedLogBuffer(int limit);
std::shared_ptr<QueuedLogBuffer> NewQueuedLogBuffer(int limit, std::ostream& echo_out);

}  // namespace macro
