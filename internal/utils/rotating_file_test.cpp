#include "internal/utils/rotating_file.h"

#include <sys/stat.h>

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/utils/gzip_file.h"
#include "internal/utils/log_backups.h"
#include "internal/utils/test_util.h"

namespace internal::utils {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using ::testing::ElementsAre;
using testing::ListDir;
using testing::ReadFile;
using testing::TempDir;

// 2026-12-31T09:44:11.123Z
const system_clock::time_point kStart =
    system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 31)) + 9h + 44min + 11s + 123ms;

struct FakeClock {
  std::shared_ptr<std::atomic<system_clock::time_point>> now =
      std::make_shared<std::atomic<system_clock::time_point>>(kStart);
  WallClock Fn() const {
    return [now = now] { return now->load(); };
  }
  void Advance(system_clock::duration d) const { now->store(now->load() + d); }
};

// A 10-byte record: "line-NNNN\n".
std::string Line(int i) { return fmt::format("line-{:04}\n", i); }

class RotatingFileTest : public ::testing::Test {
 protected:
  RotatingFileOptions Options() {
    RotatingFileOptions o;
    o.path = tmp_ / "brackwell.log";
    o.max_size = 30;  // three records
    o.clock = clock_.Fn();
    return o;
  }
  std::string Gunzip(const std::string& name) {
    auto text = GunzipFile(tmp_ / name);
    EXPECT_TRUE(text.has_value()) << name;
    return text.value_or("");
  }

  TempDir tmp_;
  FakeClock clock_;
};

TEST_F(RotatingFileTest, RotatesBeforeAWriteThatWouldPassTheLimit) {
  RotatingFile file(Options());
  for (int i = 0; i < 3; i++) file.Write(Line(i));
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell.log")) << "exactly at the limit: no rotation";
  file.Write(Line(3));
  file.WaitForMaintenance();
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell-2026-12-31T09-44-11.123.log.gz", "brackwell.log"));
  EXPECT_EQ(Gunzip("brackwell-2026-12-31T09-44-11.123.log.gz"), Line(0) + Line(1) + Line(2));
  EXPECT_EQ(ReadFile(tmp_ / "brackwell.log"), Line(3));
}

TEST_F(RotatingFileTest, PrivateFilesStayPrivateThroughRotationAndCompression) {
  auto o = Options();
  o.file_mode = 0600;
  RotatingFile file(std::move(o));
  for (int i = 0; i < 4; i++) file.Write(Line(i));
  file.WaitForMaintenance();
  const auto names = ListDir(tmp_.path());
  ASSERT_EQ(names.size(), 2u);
  for (const auto& name : names) {
    struct stat st{};
    ASSERT_EQ(::stat((tmp_ / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(RotatingFileTest, RotationsInTheSameMillisecondKeepEveryBackup) {
  RotatingFile file(Options());
  for (int i = 0; i < 9; i++) file.Write(Line(i));
  file.WaitForMaintenance();
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell-2026-12-31T09-44-11.123.log.gz",
                                                "brackwell-2026-12-31T09-44-11.124.log.gz", "brackwell.log"));
  EXPECT_EQ(Gunzip("brackwell-2026-12-31T09-44-11.124.log.gz"), Line(3) + Line(4) + Line(5));
}

TEST_F(RotatingFileTest, KeepsTheNewestBackupsUpToTheCount) {
  auto o = Options();
  o.max_backups = 2;
  RotatingFile file(std::move(o));
  for (int i = 0; i < 15; i++) {
    file.Write(Line(i));
    if (i % 3 == 2) clock_.Advance(1s);
  }
  file.WaitForMaintenance();
  // Four rotations at 12.123, 13.123, 14.123 and 15.123; the two newest stay.
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell-2026-12-31T09-44-14.123.log.gz",
                                                "brackwell-2026-12-31T09-44-15.123.log.gz", "brackwell.log"));
  EXPECT_EQ(Gunzip("brackwell-2026-12-31T09-44-15.123.log.gz"), Line(9) + Line(10) + Line(11));
  EXPECT_EQ(ReadFile(tmp_ / "brackwell.log"), Line(12) + Line(13) + Line(14));
}

TEST_F(RotatingFileTest, DeletesBackupsOlderThanTheAge) {
  auto o = Options();
  o.max_age = 14 * 24h;
  RotatingFile file(std::move(o));
  for (int i = 0; i < 4; i++) file.Write(Line(i));  // backup at day 0
  clock_.Advance(10 * 24h);
  for (int i = 4; i < 7; i++) file.Write(Line(i));  // backup at day 10
  file.WaitForMaintenance();
  EXPECT_EQ(ListDir(tmp_.path()).size(), 3u);
  clock_.Advance(5 * 24h);
  for (int i = 7; i < 10; i++) file.Write(Line(i));  // backup at day 15; day 0 is now too old
  file.WaitForMaintenance();
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell-2027-01-10T09-44-11.123.log.gz",
                                                "brackwell-2027-01-15T09-44-11.123.log.gz", "brackwell.log"));
}

TEST_F(RotatingFileTest, UncompressedWhenAskedSo) {
  auto o = Options();
  o.compress = false;
  RotatingFile file(std::move(o));
  for (int i = 0; i < 4; i++) file.Write(Line(i));
  file.WaitForMaintenance();
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("brackwell-2026-12-31T09-44-11.123.log", "brackwell.log"));
  EXPECT_EQ(ReadFile(tmp_ / "brackwell-2026-12-31T09-44-11.123.log"), Line(0) + Line(1) + Line(2));
}

TEST_F(RotatingFileTest, AppendsToAnExistingFileAndRotatesAFullOne) {
  testing::WriteFile(tmp_ / "brackwell.log", Line(0));
  {
    RotatingFile file(Options());
    file.Write(Line(1));
  }
  EXPECT_EQ(ReadFile(tmp_ / "brackwell.log"), Line(0) + Line(1));
  testing::WriteFile(tmp_ / "brackwell.log", Line(0) + Line(1) + Line(2));
  RotatingFile file(Options());
  file.Write(Line(3));
  file.WaitForMaintenance();
  EXPECT_EQ(ReadFile(tmp_ / "brackwell.log"), Line(3));
  EXPECT_EQ(Gunzip("brackwell-2026-12-31T09-44-11.123.log.gz"), Line(0) + Line(1) + Line(2));
}

TEST_F(RotatingFileTest, AnOversizedRecordIsWrittenWholeIntoAFileOfItsOwn) {
  RotatingFile file(Options());
  file.Write(Line(0));
  const std::string big(100, 'x');
  file.Write(big);
  file.Write(Line(1));
  file.WaitForMaintenance();
  EXPECT_EQ(ReadFile(tmp_ / "brackwell.log"), Line(1));
  EXPECT_EQ(Gunzip("brackwell-2026-12-31T09-44-11.124.log.gz"), big);
}

TEST_F(RotatingFileTest, FinishesAnInterruptedCompressionAndIgnoresOtherFiles) {
  // A backup whose compression was cut short: both forms exist, the ".gz" partial.
  testing::WriteFile(tmp_ / "brackwell-2026-12-30T00-00-00.000.log", "old records\n");
  testing::WriteFile(tmp_ / "brackwell-2026-12-30T00-00-00.000.log.gz", "\x1f\x8b partial");
  testing::WriteFile(tmp_ / "brackwell-notatime.log", "keep");
  testing::WriteFile(tmp_ / "app.log", "keep");
  RotatingFile file(Options());
  file.Write(Line(0));
  file.WaitForMaintenance();
  EXPECT_THAT(ListDir(tmp_.path()), ElementsAre("app.log", "brackwell-2026-12-30T00-00-00.000.log.gz",
                                                "brackwell-notatime.log", "brackwell.log"));
  EXPECT_EQ(Gunzip("brackwell-2026-12-30T00-00-00.000.log.gz"), "old records\n");
}

TEST_F(RotatingFileTest, AWriteFailureStaysInside) {
  auto o = Options();
  o.path = tmp_ / "missing/brackwell.log";
  RotatingFile file(std::move(o));
  file.Write(Line(0));
  file.Write(Line(1));
  EXPECT_TRUE(ListDir(tmp_.path()).empty()) << "parents are not created";
}

TEST(LogBackupsTest, NamesAndTimes) {
  const auto t = kStart + 456us;
  EXPECT_EQ(FormatBackupTime(t), "2026-12-31T09-44-11.123");
  EXPECT_EQ(BackupPath("/var/logs/brackwell.log", t), "/var/logs/brackwell-2026-12-31T09-44-11.123.log");
  EXPECT_EQ(BackupPath("/var/logs/app", t), "/var/logs/app-2026-12-31T09-44-11.123");
  EXPECT_EQ(ParseBackupTime("2026-12-31T09-44-11.123"), kStart);
  for (const char* bad : {"2026-12-31T09:44:11.123", "2026-02-30T09-44-11.123", "2026-12-31T24-00-00.000",
                          "2026-12-31T09-44-11.12", "2026-12-31T09-44-11.1234"}) {
    EXPECT_FALSE(ParseBackupTime(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace internal::utils
