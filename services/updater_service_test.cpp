#include "services/updater_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"

namespace services {
namespace {

using base::testing::ReadFile;

using base::testing::ScopedEnv;
using base::testing::TempDir;
using base::testing::WriteFile;
using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

TEST(Updater, ChunkPlan) {
  EXPECT_TRUE(PlanChunks(0).empty());
  EXPECT_TRUE(PlanChunks(1).empty());
  EXPECT_TRUE(PlanChunks(kChunkSize).empty());
  EXPECT_EQ(PlanChunks(kChunkSize + 1), (std::vector<ChunkRange>{{0, kChunkSize - 1}, {kChunkSize, kChunkSize}}));
  auto five = PlanChunks(5 * kChunkSize + 3);
  ASSERT_EQ(five.size(), 6u);
  EXPECT_EQ(five[4], (ChunkRange{4 * kChunkSize, 5 * kChunkSize - 1}));
  EXPECT_EQ(five[5], (ChunkRange{5 * kChunkSize, 5 * kChunkSize + 2}));
}

TEST(Updater, ContentRangeMustNameTheRangeAskedFor) {
  EXPECT_TRUE(ContentRangeMatches("bytes 1048576-2097151/5242883", {1048576, 2097151}));
  EXPECT_TRUE(ContentRangeMatches("bytes 0-9/*", {0, 9}));
  EXPECT_FALSE(ContentRangeMatches("bytes 0-1048575/5242883", {1048576, 2097151}));
  EXPECT_FALSE(ContentRangeMatches("bytes 1048576-2097150/5242883", {1048576, 2097151}));
  EXPECT_FALSE(ContentRangeMatches("bytes 1048576-2097151/", {1048576, 2097151}));
  EXPECT_FALSE(ContentRangeMatches("", {0, 9}));
}

TEST(Updater, TimeLimitsBySize) {
  EXPECT_EQ(WholeDownloadTimeout(0), std::chrono::seconds(30));
  EXPECT_EQ(WholeDownloadTimeout(kChunkSize), std::chrono::seconds(30));
  EXPECT_EQ(WholeDownloadTimeout(100 * kChunkSize), std::chrono::seconds(100));
  EXPECT_EQ(WholeDownloadTimeout(5000 * kChunkSize), std::chrono::seconds(600));
  EXPECT_EQ(ChunkTimeout(0, kChunkSize - 1), std::chrono::seconds(134));
  EXPECT_EQ(ChunkTimeout(0, 0), std::chrono::seconds(30));
  EXPECT_EQ(ChunkTimeout(0, 100000000), std::chrono::seconds(300));
}

TEST(Updater, FormatSize) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},           {1024, "1.00 KB"},       {1536, "1.50 KB"},
      {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"}, {1073741824, "1.00 GB"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(formatSize(n), want) << n;
}

TEST(Updater, FileHashMatchesSha256sum) {
  TempDir dir;
  const std::string path = dir.path() + "/big";
  std::string data(5 * kChunkSize + 3, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 11));
  WriteFile(path, data);
  auto hash = calculateFileHash(path);
  ASSERT_TRUE(hash) << hash.error().What();
  base::Command sum("/usr/bin/sha256sum", {path});
  auto out = sum.Output();
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*hash, out->substr(0, 64));
  auto missing = calculateFileHash(dir.path() + "/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().What().starts_with("failed to open file for hashing: "));
}

TEST(Updater, ProgressIsSpacedAndCountsEveryByte) {
  std::atomic<int64_t> clock{1000};
  std::vector<std::pair<int64_t, webview::Json>> events;
  ProgressWriter writer(
      1000, kDownloadApp, [&](const webview::Json& p) { events.emplace_back(clock.load(), p); },
      std::chrono::nanoseconds(500), [&] { return clock.load(); });
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(writer.Write(10), 10u);
    clock += 100;  // five writes per interval
  }
  EXPECT_EQ(writer.Downloaded(), 1000u);
  ASSERT_FALSE(events.empty());
  EXPECT_GT(events.front().first - 1000, 500);  // not before one interval has passed
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].first - events[i - 1].first, 500);
  EXPECT_GE(events.size(), 15u);
  const auto& last = events.back().second;
  EXPECT_EQ(last["type"], "App");
  EXPECT_EQ(last["totalSize"], "1000 B");
  EXPECT_GT(last["percentage"].get<double>(), 80.0);

  // Concurrent writers: one event per interval at most, every byte counted.
  std::atomic<int> emitted{0};
  ProgressWriter shared(
      4000, kDownloadUpdater, [&](const webview::Json&) { ++emitted; }, std::chrono::nanoseconds(500),
      [&] { return clock.load(); });
  clock += 1000;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) shared.Write(10);
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(shared.Downloaded(), 4000u);
  EXPECT_EQ(emitted.load(), 1);  // the clock did not move during the writes

  ProgressWriter unknown(
      0, kDownloadUpdater, [&](const webview::Json& p) { events.emplace_back(0, p); }, std::chrono::nanoseconds(0),
      [&] { return clock.load(); });
  clock += 1;
  unknown.Write(5);
  EXPECT_EQ(events.back().second["percentage"].get<double>(), 0.0);
}

struct UpdaterFixture : ::testing::Test {
  TempDir dir;
  std::string updater_dir = dir.path() + "/Tallowmere";
  RecordingWriter log;
  RecordingUi ui;
  std::unique_ptr<UpdaterService> service;

  void SetUp() override {
    UpdaterOptions options;
    options.updater_dir = updater_dir;
    options.logger = log.Logger();
    options.retry_step = std::chrono::milliseconds(1);
    service = NewUpdaterService(std::move(options));
    service->SetContext(&ui);
  }

  // An updater stand-in: a script that prints `version_output` and exits with `code`.
  void InstallUpdater(const std::string& version_output, int code = 0) {
    WriteFile(service->UpdaterPath(), fmt::format("#!/bin/sh\nprintf '%s' '{}'\nexit {}\n", version_output, code),
              0755);
  }

  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const auto& e : ui.Events("updater:status")) out.push_back(e.payload->get<std::string>());
    return out;
  }
};

TEST_F(UpdaterFixture, VersionQuery) {
  EXPECT_EQ(service->GetUpdaterVersion(), "not installed");
  const std::pair<std::string, std::string> cases[] = {
      {"Updater v1.2.3\n", "1.2.3"},
      {"  v10.20.30-beta  ", "10.20.30"},
      {"1.2.3", ""},            // no "v"
      {"version v1.2", ""},     // two numbers only
  };
  for (const auto& [output, want] : cases) {
    InstallUpdater(output);
    EXPECT_EQ(service->GetUpdaterVersion(), want) << output;
  }
  InstallUpdater("v1.2.3", 3);
  EXPECT_EQ(service->GetUpdaterVersion(), "unknown");
}

TEST_F(UpdaterFixture, RedownloadCheck) {
  auto missing = service->CheckIfUpdaterRedownloadRequired("2.0.0");
  EXPECT_TRUE(missing.UpdateRequired);
  EXPECT_EQ(missing.CurrentVersion, "");
  EXPECT_FALSE(missing.Error);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"checking", "idle"}));
  EXPECT_TRUE(log.Has(fmt::format("Updater does not exist at {}, download required", service->UpdaterPath())));

  InstallUpdater("v2.0.0");
  auto same = service->CheckIfUpdaterRedownloadRequired("2.0.0");
  EXPECT_FALSE(same.UpdateRequired);
  EXPECT_EQ(same.CurrentVersion, "2.0.0");
  EXPECT_TRUE(log.Has("Updater is up to date"));

  auto older = service->CheckIfUpdaterRedownloadRequired("2.0.1");
  EXPECT_TRUE(older.UpdateRequired);
  EXPECT_TRUE(log.Has("Updater version mismatch: Current=2.0.0, Latest=2.0.1"));

  InstallUpdater("no version here");
  auto unknown = service->CheckIfUpdaterRedownloadRequired("2.0.1");
  EXPECT_TRUE(unknown.UpdateRequired);
  EXPECT_EQ(ui.Events("updater:warning").size(), 1u);
  EXPECT_EQ(ToJson(unknown).dump(),
            R"({"CurrentVersion":"","LatestVersion":"2.0.1","Error":null,"UpdateRequired":true})");
}

TEST_F(UpdaterFixture, CleanupRemovesOnlyOldDownloads) {
  std::filesystem::create_directories(updater_dir + "/brindlework_9.9.9.backup.d");
  const std::pair<std::string, bool> files[] = {
      {"updater", false},
      {"brindlework_1.0.9", true},
      {"old-brindlework_1.0.10", true},
      {"brindlework_1.0", false},
      {"brindlework_1.0.9.txt", false},
      {"updater.download", true},
      {"brindlework_2.0.0.backup", true},
      {"notes.txt", false},
  };
  for (const auto& [name, gone] : files) WriteFile(updater_dir + "/" + name, std::string(2048, 'x'));
  service->CleanupOldFiles();
  for (const auto& [name, gone] : files) {
    EXPECT_EQ(!std::filesystem::exists(updater_dir + "/" + name), gone) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(updater_dir + "/brindlework_9.9.9.backup.d"));
  EXPECT_TRUE(log.Has("Cleanup completed: Removed 4 files, recovered 8.00 KB of disk space"));
}

TEST_F(UpdaterFixture, StartUpdaterRunsTheInstallCommandInItsOwnGroup) {
  ScopedEnv appdata("APPDATA", dir.path() + "/roaming");
  std::filesystem::create_directories(dir.path() + "/roaming");
  const std::string record = dir.path() + "/record";
  const std::string package = updater_dir + "/brindlework_1.2.3";
  WriteFile(package, "new program", 0755);
  // Records its arguments, its process group and its process id, then ends.
  WriteFile(service->UpdaterPath(),
            fmt::format("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > {0}.args\n"
                        "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" > {0}.tmp && mv {0}.tmp {0}\n",
                        record),
            0755);

  // No install path anywhere: the registry's error, status "error".
  {
    ScopedEnv program_data("ProgramData", dir.path() + "/nowhere");
    auto refused = service->StartUpdater(package);
    ASSERT_TRUE(refused.Error);
    EXPECT_TRUE(refused.Error->What().starts_with("failed to open registry key: ")) << refused.Error->What();
    EXPECT_EQ(Statuses().back(), "error");
  }

  WriteFile(dir.path() + "/roaming/registry.json", R"({"Software\\Tallowmere": {"InstallPath": "/opt/tallowmere"}})");
  auto started = service->StartUpdater(package);
  ASSERT_FALSE(started.Error) << started.Error->What();
  EXPECT_EQ(Statuses().back(), "complete");
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(record));
  EXPECT_EQ(ReadFile(record + ".args"), fmt::format("--update\n--package\n{}\n--pid\n{}\n--installation-dir\n"
                                                    "/opt/tallowmere\n",
                                                    package, ::getpid()));
  int pid = 0, pgid = 0;
  std::istringstream(ReadFile(record)) >> pid >> pgid;
  EXPECT_EQ(pid, pgid);  // the leader of a process group of its own
  // Reaped: the process entry goes away instead of staying a zombie.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !std::filesystem::exists(fmt::format("/proc/{}", pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(UpdaterFixture, StartUpdaterAcceptsOnlyOurPackages) {
  InstallUpdater("v1.0.0");
  WriteFile(dir.path() + "/brindlework_1.2.3", "elsewhere");
  WriteFile(updater_dir + "/other", "x");
  for (const std::string& path : {dir.path() + "/brindlework_1.2.3", updater_dir + "/other",
                                  updater_dir + "/../brindlework_1.2.3", updater_dir + "/brindlework_1.2"}) {
    auto refused = service->StartUpdater(path);
    ASSERT_TRUE(refused.Error) << path;
    EXPECT_TRUE(refused.Error->What().starts_with("Update package must be a brindlework_N.N.N file in "));
  }
  auto missing = service->StartUpdater(updater_dir + "/brindlework_1.2.3");
  ASSERT_TRUE(missing.Error);
  EXPECT_EQ(missing.Error->What(), "Update package not found at " + updater_dir + "/brindlework_1.2.3");
  EXPECT_EQ(ui.Events("updater:error").back().payload->get<std::string>(), missing.Error->What());
}

TEST(UpdaterFolder, NeverTheSharedTemporaryFolder) {
  TempDir dir;
  {
    ScopedEnv env({{"ProgramData", dir.path() + "/pd"}});
    EXPECT_EQ(*UpdaterFolder(), dir.path() + "/pd/Tallowmere");
  }
  ScopedEnv env({{"ProgramData", std::nullopt}, {"XDG_DATA_HOME", dir.path() + "/xdg"}});
  EXPECT_EQ(*UpdaterFolder(), dir.path() + "/xdg/Tallowmere");
  UpdaterOptions options;
  auto service = NewUpdaterService(options);
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() + "/xdg/Tallowmere").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace services
