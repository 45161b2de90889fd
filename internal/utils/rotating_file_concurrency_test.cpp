#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "internal/utils/console_writer.h"
#include "internal/utils/engine_logger.h"
#include "internal/utils/gzip_file.h"
#include "internal/utils/json_writer.h"
#include "internal/utils/rotating_file.h"
#include "internal/utils/test_util.h"

namespace internal::utils {
namespace {

using testing::ListDir;
using testing::ReadFile;
using testing::SplitLines;
using testing::TempDir;

constexpr int kThreads = 8;
constexpr int kRecords = 300;

Logger LoggerOn(const std::shared_ptr<RotatingFile>& file, std::FILE* console) {
  return Logger({std::make_shared<JsonWriter>(file),
                 std::make_shared<ConsoleWriter>(std::make_shared<StreamOutput>(console), true)},
                Level::kInfo)
      .With("git_revision", "rev");
}

void LogFromThreads(const Logger& root) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&root, t] {
      Logger log = root.With("module", "device_manager").With("thread", t);
      for (int i = 0; i < kRecords; i++) log.Info("record", {{"i", i}, {"pad", std::string(t * 7, 'p')}});
    });
  }
  for (auto& th : threads) th.join();
}

// Every record written while the file rotates and old files are compressed
// ends up exactly once, whole, in the current file or in one backup.
TEST(RotatingFileConcurrencyTest, NoRecordLostOrTornDuringRotation) {
  TempDir tmp;
  RotatingFileOptions o;
  o.path = tmp / "brackwell.log";
  o.max_size = 4096;
  o.max_backups = 0;  // keep every backup so that all records can be counted
  auto file = std::make_shared<RotatingFile>(o);
  std::FILE* console = std::tmpfile();
  LogFromThreads(LoggerOn(file, console));
  file->WaitForMaintenance();
  std::fclose(console);

  std::set<std::pair<int64_t, int64_t>> seen;
  size_t lines = 0;
  size_t backups = 0;
  for (const std::string& name : ListDir(tmp.path())) {
    std::string text;
    if (name == "brackwell.log") {
      text = ReadFile(o.path);
    } else {
      ASSERT_TRUE(name.ends_with(".log.gz")) << name << " left uncompressed";
      backups++;
      auto unzipped = GunzipFile(tmp / name);
      ASSERT_TRUE(unzipped.has_value()) << name;
      text = *unzipped;
      EXPECT_LE(text.size(), 4096u) << name;
    }
    for (const std::string& line : SplitLines(text)) {
      lines++;
      auto record = base::json::Parse(line);
      ASSERT_TRUE(record.has_value()) << "torn record: " << line;
      ASSERT_EQ(record->members.size(), 8u) << line;
      seen.insert({record->members[3].second.integer, record->members[4].second.integer});
    }
  }
  EXPECT_GT(backups, 10u);
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kRecords));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
}

TEST(RotatingFileConcurrencyTest, PruningKeepsUpWithWriters) {
  TempDir tmp;
  RotatingFileOptions o;
  o.path = tmp / "brackwell.log";
  o.max_size = 2048;
  o.max_backups = 3;
  auto file = std::make_shared<RotatingFile>(o);
  std::FILE* console = std::tmpfile();
  LogFromThreads(LoggerOn(file, console));
  file->WaitForMaintenance();
  std::fclose(console);
  const auto names = ListDir(tmp.path());
  EXPECT_EQ(names.size(), 4u);
  for (const auto& name : names) EXPECT_TRUE(name == "brackwell.log" || name.ends_with(".log.gz")) << name;
}

TEST(RotatingFileConcurrencyTest, FirstGetLoggerCallsFromManyThreads) {
  TempDir tmp;
  testing::ScopedEnv env({{"ProgramData", tmp.path()}});
  std::vector<const Logger*> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&got, t] {
      got[t] = &GetLogger();
      got[t]->With("module", "adb").Info("first", {{"thread", t}});
    });
  }
  for (auto& th : threads) th.join();
  for (const Logger* l : got) EXPECT_EQ(l, got[0]);
  EXPECT_EQ(SplitLines(ReadFile(tmp / "Tallowmere/logs/brackwell.log")).size(), static_cast<size_t>(kThreads));
}

}  // namespace
}  // namespace internal::utils
