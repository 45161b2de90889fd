#include "pkg/macro/log_buffer.h"

#include <condition_variable>
#include <deque>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "pkg/types/kinds.h"

namespace macro {

// The bounded hand-over from writers to the echo task. Offers never wait;
// once closed, offers are dropped and the task drains what is left.
class LogEchoQueue {
 public:
  explicit LogEchoQueue(size_t capacity) : capacity_(capacity) {}

  // False when full or closed: the entry is then not echoed.
  bool TryPush(types::LogEntry entry) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(entry));
    }
    ready_.notify_one();
    return true;
  }

  // The next entry; nothing once closed and drained.
  std::optional<types::LogEntry> Pop() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    types::LogEntry entry = std::move(items_.front());
    items_.pop_front();
    return entry;
  }

  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<types::LogEntry> items_;
  bool closed_ = false;
};

namespace {

void RunEcho(std::shared_ptr<LogEchoQueue> queue, std::ostream* out) {
  // Thread boundary: nothing may escape, or the process terminates.
  try {
    while (auto entry = queue->Pop()) {
      std::string line = QueuedLogBuffer::FormatEntry(*entry);
      line += '\n';
      // One write per line keeps lines whole on a stream shared with others.
      out->write(line.data(), static_cast<std::streamsize>(line.size()));
      out->flush();
    }
  } catch (...) {
    // Later entries are then only dropped by the full queue.
  }
}

}  // namespace

QueuedLogBuffer::QueuedLogBuffer(int limit, std::ostream& echo_out)
    : limit_(limit < 1 ? 1 : static_cast<size_t>(limit)), echo_out_(&echo_out) {
  logs_.reserve(limit_);
}

QueuedLogBuffer::~QueuedLogBuffer() { StopEcho(); }

void QueuedLogBuffer::SetMetadata(std::string_view device_id, std::string_view group_id) {
  std::unique_lock lock(mu_);
  metadata_ = types::LogMetadata{std::string(device_id), std::string(group_id), ""};
}

void QueuedLogBuffer::SetCallback(Callback callback) {
  std::shared_ptr<const Callback> stored;
  if (callback) stored = std::make_shared<const Callback>(std::move(callback));
  std::unique_lock lock(mu_);
  callback_ = std::move(stored);
}

void QueuedLogBuffer::SetLiveLogging(bool on) {
  if (!on) {
    StopEcho();
    return;
  }
  std::lock_guard switching(live_switch_mu_);
  if (live_thread_.joinable()) return;
  auto queue = std::make_shared<LogEchoQueue>(kEchoCapacity);
  try {
    live_thread_ = std::thread(RunEcho, queue, echo_out_);
  } catch (const std::system_error&) {
    return;  // no thread to spare: the echo stays off, nothing else fails
  }
  std::unique_lock lock(mu_);
  live_queue_ = std::move(queue);
}

void QueuedLogBuffer::StopEcho() {
  std::lock_guard switching(live_switch_mu_);
  std::shared_ptr<LogEchoQueue> queue;
  {
    std::unique_lock lock(mu_);
    queue = std::move(live_queue_);
  }
  if (queue) queue->Close();
  // Joined outside mu_: the task never takes it, but writers must not wait
  // on the echo to drain.
  if (live_thread_.joinable()) live_thread_.join();
}

void QueuedLogBuffer::Debug(std::string_view message) { Append(BuildEntry(types::kLogDebug, message, std::nullopt)); }
void QueuedLogBuffer::Info(std::string_view message) { Append(BuildEntry(types::kLogInfo, message, std::nullopt)); }
void QueuedLogBuffer::User(std::string_view message) { Append(BuildEntry(types::kLogUser, message, std::nullopt)); }
void QueuedLogBuffer::Warn(std::string_view message) { Append(BuildEntry(types::kLogWarn, message, std::nullopt)); }

void QueuedLogBuffer::Error(std::string_view message, const base::OptionalError& error) {
  Append(BuildEntry(types::kLogError, message, error));
}

void QueuedLogBuffer::Operation(std::string_view message, const base::OptionalError& error) {
  Append(BuildEntry(types::kLogOperation, message, error));
}

base::Result<size_t> QueuedLogBuffer::WriteWithLevel(std::string_view level, std::string_view message) {
  Append(BuildEntry(level, message, std::nullopt));
  return message.size();
}

base::Result<size_t> QueuedLogBuffer::Write(std::span<const uint8_t> bytes) {
  return WriteWithLevel(types::kLogInfo, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

base::Result<size_t> QueuedLogBuffer::WriteString(std::string_view text) {
  return WriteWithLevel(types::kLogInfo, text);
}

types::LogEntry QueuedLogBuffer::BuildEntry(std::string_view level, std::string_view message,
                                            const base::OptionalError& error) const {
  types::LogEntry entry;
  {
    std::shared_lock lock(mu_);
    entry.Metadata = metadata_;
  }
  entry.Level = std::string(level);
  if (error) {
    entry.Message = fmt::format("{}: {}", message, error->What());
    entry.Metadata.Error = error->What();
  } else {
    entry.Message = std::string(message);
  }
  // Taken before the append's lock: concurrent writers may store entries out
  // of timestamp order.
  entry.Timestamp = types::Timestamp::Now();
  return entry;
}

void QueuedLogBuffer::Append(types::LogEntry entry) {
  std::shared_ptr<const Callback> callback;
  std::shared_ptr<LogEchoQueue> queue;
  std::optional<types::LogEntry> handed_out;
  {
    std::unique_lock lock(mu_);
    callback = callback_;
    queue = live_queue_;
    if (callback || queue) handed_out = entry;
    if (logs_.size() < limit_) {
      logs_.push_back(std::move(entry));
    } else {
      // Full: overwrite the oldest and keep the cursor on the same entry.
      logs_[head_] = std::move(entry);
      head_ = (head_ + 1) % limit_;
      if (next_read_idx_ > 0) --next_read_idx_;
    }
    is_dirty_.store(true);
  }
  if (callback) (*callback)(*handed_out);
  if (queue) queue->TryPush(std::move(*handed_out));
}

std::vector<types::LogEntry> QueuedLogBuffer::CopyFrom(size_t first) const {
  std::vector<types::LogEntry> out;
  if (first >= logs_.size()) return out;
  out.reserve(logs_.size() - first);
  for (size_t i = first; i < logs_.size(); ++i) out.push_back(logs_[(head_ + i) % logs_.size()]);
  return out;
}

void QueuedLogBuffer::ResetLocked() {
  logs_.clear();
  head_ = 0;
  next_read_idx_ = 0;
}

std::vector<types::LogEntry> QueuedLogBuffer::GetLogs() {
  std::unique_lock lock(mu_);
  auto out = CopyFrom(0);
  next_read_idx_ = static_cast<int32_t>(logs_.size());
  is_dirty_.store(false);
  return out;
}

std::vector<types::LogEntry> QueuedLogBuffer::GetNewLogs() {
  std::unique_lock lock(mu_);
  auto out = CopyFrom(static_cast<size_t>(next_read_idx_));
  next_read_idx_ = static_cast<int32_t>(logs_.size());
  is_dirty_.store(false);
  return out;
}

std::vector<types::LogEntry> QueuedLogBuffer::GetAndClearLogs() {
  std::unique_lock lock(mu_);
  if (logs_.empty()) return {};
  auto out = CopyFrom(0);
  ResetLocked();
  is_dirty_.store(false);
  return out;
}

void QueuedLogBuffer::Clear() {
  std::unique_lock lock(mu_);
  ResetLocked();
  is_dirty_.store(true);
}

bool QueuedLogBuffer::IsDirty() const { return is_dirty_.load(); }

std::string QueuedLogBuffer::FormatEntry(const types::LogEntry& entry) {
  types::Timestamp::Civil c = entry.Timestamp.ToCivil();
  std::string out = fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}] {:<5} | {}", c.Year, c.Month, c.Day,
                                c.Hour, c.Minute, c.Second, c.Nanosecond / 1000000, entry.Level, entry.Message);
  if (!entry.Metadata.DeviceID.empty()) out += fmt::format(" | Device: {}", entry.Metadata.DeviceID);
  if (!entry.Metadata.Error.empty()) out += fmt::format(" | Error: {}", entry.Metadata.Error);
  return out;
}

std::vector<std::string> QueuedLogBuffer::GetFormattedLogs() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> out;
  out.reserve(logs_.size());
  for (size_t i = 0; i < logs_.size(); ++i) out.push_back(FormatEntry(logs_[(head_ + i) % logs_.size()]));
  return out;
}

std::shared_ptr<QueuedLogBuffer> NewQueuedLogBuffer(int limit) { return NewQueuedLogBuffer(limit, std::cout); }

std::shared_ptr<QueuedLogBuffer> NewQueuedLogBuffer(int limit, std::ostream& echo_out) {
  return std::make_shared<QueuedLogBuffer>(limit, echo_out);
}

}  // namespace macro
