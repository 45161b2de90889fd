/*
 * Runs one queued log buffer under several threads at once and checks what survives the races.
 * Writers append numbered messages while other threads read, format, set metadata or toggle the
 * live echo. An atomic flag ends the loops, and the threads are joined before results are
 * compared, so plain vectors and string streams can be inspected without locks. The echo tests
 * also compare the process's thread count before and after, which shows whether an echo task
 * outlived its switch-off or its buffer.
 */
#include "pkg/macro/log_buffer.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"

namespace macro {
namespace {

// The threads of this process, from /proc.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) != 0) continue;
    std::string_view rest = std::string_view(line).substr(8);
    // With only blanks left, find_first_not_of returns npos; min clamps that to the size so
    // remove_prefix stays in range. "Threads:\t5" leaves "\t5" after the 8-character label, then
    // "5".
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    auto count = base::ParseInt(rest);
    if (count) return static_cast<int>(*count);
  }
  return -1;
}

// The count before a test starts its threads. Sanitizer runtimes start a
// helper thread of their own with the first thread, so start one first.
int BaselineThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// "w<writer>-<n>" into (writer, n).
std::pair<int, int> ParseMessage(const std::string& message) {
  static const std::regex kPattern(R"(w(\d+)-(\d+))");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(message, m, kPattern)) << message;
  // EXPECT_TRUE does not stop the function, and a failed match leaves m empty, so leave before
  // m[1] reaches stoi.
  if (m.empty()) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(QueuedLogBufferConcurrencyTest, MonitorReceivesEachEntryOnceInWriterOrder) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 400;
  // With room for everything nothing is pushed out, so every entry arrives;
  // with a small limit entries are lost but never repeated or reordered.
  for (int limit : {kWriters * kPerWriter, 7}) {
    auto buffer = NewQueuedLogBuffer(limit);
    std::atomic<bool> done{false};
    std::atomic<int> callbacks{0};
    std::vector<types::LogEntry> delivered;

    std::thread monitor([&] {
      while (!done.load()) {
        // Entries that arrive after the last pass of this loop are left for the main thread's own
        // GetNewLogs once this thread is joined.
        if (!buffer->IsDirty()) {
          std::this_thread::yield();
          continue;
        }
        for (auto& e : buffer->GetNewLogs()) delivered.push_back(std::move(e));
      }
    });
    std::thread host([&] {
      buffer->SetCallback([&](const types::LogEntry&) { callbacks.fetch_add(1); });
      while (!done.load()) {
        for (const auto& line : buffer->GetFormattedLogs()) EXPECT_FALSE(line.empty());
        buffer->SetMetadata("7", "3");
      }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int n = 0; n < kPerWriter; ++n) buffer->Info(fmt::format("w{}-{}", w, n));
      });
    }
    for (auto& t : writers) t.join();
    done.store(true);
    monitor.join();
    host.join();
    for (auto& e : buffer->GetNewLogs()) delivered.push_back(std::move(e));
    EXPECT_FALSE(buffer->IsDirty());
    EXPECT_LE(buffer->GetLogs().size(), static_cast<size_t>(limit));
    // An upper bound only: writers may append before the host thread has installed the callback,
    // and those entries are not counted.
    EXPECT_LE(callbacks.load(), kWriters * kPerWriter);

    std::map<int, int> last;
    for (const auto& e : delivered) {
      auto [writer, n] = ParseMessage(e.Message);
      auto it = last.find(writer);
      if (it != last.end()) {
        // Strictly greater catches both a repeat and a reordering but permits gaps: with limit 7 a
        // writer's 3 may be followed by 9.
        EXPECT_GT(n, it->second) << "limit " << limit << ": " << e.Message;
      }
      last[writer] = n;
    }
    if (limit == kWriters * kPerWriter) {
      EXPECT_EQ(delivered.size(), static_cast<size_t>(kWriters * kPerWriter));
    }
  }
}

TEST(QueuedLogBufferConcurrencyTest, EchoSwitchedWhileWritersWrite) {
  const int baseline = BaselineThreadCount();
  ASSERT_GT(baseline, 0);
  std::ostringstream out;
  auto buffer = NewQueuedLogBuffer(100, out);
  buffer->Info("off-initial");

  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      // Each writer counts up without reuse, so a message names one append, which the duplicate
      // check below relies on.
      for (int n = 0; !done.load(); ++n) buffer->Info(fmt::format("w{}-{}", w, n));
    });
  }
  constexpr int kSwitches = 50;
  for (int k = 0; k < kSwitches; ++k) {
    buffer->SetLiveLogging(true);
    // Guarantees an append while on: either echoed, or the queue was full.
    buffer->Info(fmt::format("on-{}", k));
    std::this_thread::yield();
    buffer->SetLiveLogging(false);
    // Only this thread switches, so these are appended while the echo is off.
    buffer->Info(fmt::format("off-{}", k));
  }
  done.store(true);
  for (auto& t : writers) t.join();

  // The echo is off and the writers are joined, so a higher count here would mean an echo task is
  // still running.
  EXPECT_EQ(ThreadCount(), baseline);
  buffer->Info("off-final");  // no echo task may write this
  auto lines = Lines(out.str());
  static const std::regex kWholeLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] INFO  \| (w\d+-\d+|on-\d+))");
  // Every "on" phase has to put out at least one line, since a full queue also means there are
  // entries to echo: 50 switches, 50 lines or more.
  EXPECT_GE(lines.size(), static_cast<size_t>(kSwitches));
  std::set<std::string> seen;
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_match(line, kWholeLine)) << line;
    // The key starts at " | ", leaving out the timestamp, so the same message counts as a repeat
    // whatever time its line shows.
    EXPECT_TRUE(seen.insert(line.substr(line.find(" | "))).second) << "echoed twice: " << line;
  }
  EXPECT_EQ(out.str().find("off-"), std::string::npos);
}

TEST(QueuedLogBufferConcurrencyTest, ConcurrentSwitchingLeavesNoTaskBehind) {
  const int baseline = BaselineThreadCount();
  ASSERT_GT(baseline, 0);
  std::ostringstream out;
  {
    auto buffer = NewQueuedLogBuffer(10, out);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int n = 0; !done.load(); ++n) buffer->Info(fmt::format("w0-{}", n));
    });
    std::vector<std::thread> switchers;
    for (int s = 0; s < 2; ++s) {
      switchers.emplace_back([&, s] {
        // The two switchers ask for opposite states at the same k: s = 0 starts with on, s = 1
        // with off.
        for (int k = 0; k < 100; ++k) buffer->SetLiveLogging((k + s) % 2 == 0);
      });
    }
    for (auto& t : switchers) t.join();
    // Which switcher finished last is open: at k = 99 one asks for off, the other for on. This
    // call settles the state as on before the buffer is destroyed.
    buffer->SetLiveLogging(true);
    done.store(true);
    writer.join();
    // Destroyed with the echo on: the task is stopped and joined.
  }
  EXPECT_EQ(ThreadCount(), baseline);
  for (const auto& line : Lines(out.str())) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[^\]]+\] INFO  \| w0-\d+)"))) << line;
  }
}

}  // namespace
}  // namespace macro
