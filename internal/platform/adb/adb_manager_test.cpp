#include "internal/platform/adb/adb_manager.h"

#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/platform/adb/testing/adb_env.h"
#include "internal/utils/engine_logger.h"
#include "tools/tools.h"

namespace platform::adb {
namespace {

using ::testing::StartsWith;

struct FailureCase {
  std::string name;
  std::function<base::Result<std::string>(const std::string& dir)> adb_path;
  std::string want;
};

TEST(ADBManagerOnceTest, FailedSetUpIsReportedOnceAndNeverRepeated) {
  testing::TempDir dir;
  std::string failing = dir.path() + "/adb";
  std::ofstream(failing) << "#!/bin/sh\necho no server\nexit 1\n";
  ::chmod(failing.c_str(), 0755);
  const FailureCase cases[] = {
      {"path error", [](const std::string&) { return base::Result<std::string>(base::Fail("no tools")); },
       "failed to initialize ADB manager: no tools"},
      {"empty path", [](const std::string&) { return base::Result<std::string>(std::string()); },
       "failed to initialize ADB manager: GetADBPath() returned an empty path"},
      {"not a program", [](const std::string& d) { return base::Result<std::string>(d + "/missing"); },
       "failed to initialize ADB manager: invalid adb executable: " + dir.path() + "/missing"},
      {"server start", [](const std::string& d) { return base::Result<std::string>(d + "/adb"); },
       "failed to initialize ADB manager: error starting server: exit status 1\noutput:\nno server\n"},
  };
  for (const auto& c : cases) {
    int calls = 0;
    ADBManagerSetup setup;
    setup.adb_path = [&] {
      ++calls;
      return c.adb_path(dir.path());
    };
    ADBManagerOnce once(setup);
    auto first = once.Get();
    ASSERT_FALSE(first) << c.name;
    EXPECT_EQ(first.error().What(), c.want) << c.name;
    auto second = once.Get();
    ASSERT_TRUE(second) << c.name;
    EXPECT_EQ(*second, nullptr) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
  }
}

TEST(ADBManagerTest, WithoutAClientNothingConnects) {
  ADBManager manager(std::nullopt, internal::utils::GetLogger());
  auto device = manager.ConnectDevice(base::Context(), 5555);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().What(), "ADB client not initialized");
}

// The platform layer does not fetch the carried tools itself: the program
// is handed down from above, before the process's manager is set up. (First
// of the tests that touch the process's set-up.)
TEST(ADBManagerSetupTest, TheProgramIsHandedDownFromAbove) {
  auto missing = DefaultADBManagerSetup().adb_path();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "no ADB program was handed down");
  ASSERT_TRUE(SetADBProgram([]() -> base::Result<std::string> { return std::string("/opt/tools/adb"); }));
  EXPECT_EQ(DefaultADBManagerSetup().adb_path().value(), "/opt/tools/adb");
}

TEST(GetADBManagerTest, SecondCallAfterAFailedSetUpGetsNoManagerAndNoError) {
  // The tools folder cannot be made, so the carried program is never written
  // out and no server is started.
  testing::ScopedEnv program_data("ProgramData", "/dev/null/data");
  // Handed down as the engine's wiring does.
  ASSERT_TRUE(SetADBProgram([] { return tools::GetADBPath(); }));
  auto first = GetADBManager();
  ASSERT_FALSE(first);
  EXPECT_THAT(first.error().What(),
              StartsWith("failed to initialize ADB manager: failed to get platform-tools directory: "));
  auto second = GetADBManager();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, nullptr);
}

}  // namespace
}  // namespace platform::adb
