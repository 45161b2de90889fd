// A hundred short runs one after another on one device identifier, and a
// hundred one after another on different identifiers: the manager keeps one record per
// identifier with its final status and at most 100 run-log entries, and
// each group lists each identifier once. (Resident memory is measured only
// by the release benchmark: under ASan it says nothing.)
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/vision.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr int kRuns = 100;

// One tap, then a loop that writes a few hundred entries, more than a
// record keeps, and a last line naming the run.
std::string ShortMacro(int run) {
  return Document({
      Click("tap", 4, 4),
      CreateNumber("n", "n", 0),
      Label("loop"),
      AddOne("inc", "n"),
      JumpIf("again", Variable("leftOperand", "n"), "<", 8, "loop"),
      Command("say", "log", "Report", {Static("message", "string", fmt::format("\"run {}\"", run))}),
  });
}

// The user lines "run N" among `logs`.
std::vector<std::string> RunLines(const std::vector<types::LogEntry>& logs) {
  std::vector<std::string> lines;
  for (const auto& entry : logs) {
    if (entry.Level == "USER" && entry.Message.rfind("run ", 0) == 0) lines.push_back(entry.Message);
  }
  return lines;
}

TEST(MemoryE2ETest, RunsOneAfterAnotherOnOneIdentifierKeepOneRecord) {
  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  auto emulator = fakes::FakeEmulator::Start();
  ASSERT_TRUE(emulator) << emulator.error().What();
  const uint32_t id = NextDeviceID();
  const uint32_t group = id;  // a group of its own
  for (int i = 1; i <= kRuns; ++i) {
    auto stopped = std::make_shared<StopSignal>();
    macro::EmulatorDeviceConfig config{id, group, (*emulator)->Port(), ShortMacro(i), 7, "mobile", -1, "", 1};
    ASSERT_TRUE(manager.StartEngineDevice(base::Context(), config,
                                          [stopped](uint32_t device, uint32_t port) { stopped->Set(device, port); }))
        << "run " << i;
    ASSERT_TRUE(stopped->Wait(60s)) << "run " << i;
    ASSERT_EQ(manager.GetLastError(id).value(), std::nullopt) << "run " << i;
  }
  EXPECT_EQ((*emulator)->Commands(), std::vector<std::string>(kRuns, "input tap 4 4"));

  // One member, one record: the last run's, with its last 100 entries only.
  macro::DeviceStatusMap info = manager.GetGroupInfo(group);
  ASSERT_EQ(info.size(), 1u);
  ASSERT_EQ(info[group].size(), 1u);
  const macro::DeviceStatusInfo& kept = info[group].at(id);
  EXPECT_EQ(kept.CurrentStatus, "stopped");
  ASSERT_TRUE(kept.LatestLogs);
  EXPECT_EQ(kept.LatestLogs->size(), static_cast<size_t>(macro::kDeviceLogLimit));
  EXPECT_THAT(RunLines(*kept.LatestLogs), ElementsAre(StartsWith(fmt::format("run {} ", kRuns))));
  EXPECT_EQ(kept.LatestLogs->back().Message, "Macro completed successfully");
  EXPECT_EQ(*manager.CountRunningDevicesInGroup(group), 0);
  EXPECT_TRUE(*manager.IsDeviceArchived(id));
}

TEST(MemoryE2ETest, RunsOnDifferentIdentifiersKeepOneRecordEach) {
  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  auto emulator = fakes::FakeEmulator::Start();
  ASSERT_TRUE(emulator) << emulator.error().What();
  const uint32_t group = NextDeviceID();
  std::vector<uint32_t> ids;
  for (int i = 1; i <= kRuns; ++i) {
    const uint32_t id = NextDeviceID();
    ids.push_back(id);
    auto stopped = std::make_shared<StopSignal>();
    macro::EmulatorDeviceConfig config{id, group, (*emulator)->Port(), ShortMacro(i), 7, "mobile", -1, "", 1};
    ASSERT_TRUE(manager.StartEngineDevice(base::Context(), config,
                                          [stopped](uint32_t device, uint32_t port) { stopped->Set(device, port); }))
        << "run " << i;
    ASSERT_TRUE(stopped->Wait(60s)) << "run " << i;
  }

  // Every identifier once, in start order, each with its own last entries.
  macro::DeviceStatusMap info = manager.GetGroupInfo(group);
  ASSERT_EQ(info[group].size(), static_cast<size_t>(kRuns));
  for (size_t n = 0; n < ids.size(); ++n) {
    SCOPED_TRACE(fmt::format("device {}", ids[n]));
    ASSERT_TRUE(info[group].contains(ids[n]));
    const macro::DeviceStatusInfo& kept = info[group].at(ids[n]);
    EXPECT_EQ(kept.CurrentStatus, "stopped");
    EXPECT_EQ(kept.LastError, std::nullopt);
    ASSERT_TRUE(kept.LatestLogs);
    EXPECT_EQ(kept.LatestLogs->size(), static_cast<size_t>(macro::kDeviceLogLimit));
    EXPECT_THAT(RunLines(*kept.LatestLogs), ElementsAre(StartsWith(fmt::format("run {} ", n + 1))));
    for (const auto& entry : *kept.LatestLogs) EXPECT_EQ(entry.Metadata.DeviceID, fmt::format("{}", ids[n]));
    EXPECT_EQ(*manager.IsDeviceInGroup(ids[n], group), true);
  }
  EXPECT_EQ(*manager.CountRunningDevicesInGroup(group), 0);
  EXPECT_EQ((*emulator)->Commands(), std::vector<std::string>(kRuns, "input tap 4 4"));
}

}  // namespace
}  // namespace e2e
