// The checks that come before any window or process is looked at, and the
// standard-error log's line form; no X server needed.
#include "internal/platform/desktop/linux_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform::desktop {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

class LinuxPlatformChecks : public ::testing::Test {
 protected:
  void SetUp() override { cancelled_.Cancel(); }
  LinuxPlatform platform_;
  base::Context ctx_;
  base::Context cancelled_ = base::Context().WithCancel();
};

TEST_F(LinuxPlatformChecks, AnEndedContextStopsEveryOperationFirst) {
  EXPECT_EQ(platform_.StartApp(cancelled_, "", 0).error().What(), "context canceled");
  EXPECT_EQ(platform_.GetAppState(cancelled_, "").error().What(), "context canceled");
  EXPECT_EQ(platform_.TerminateApp(cancelled_, "").error().What(),
            "[ERROR] TerminateApp: Operation cancelled: context canceled");
  EXPECT_EQ(platform_.BringWindowToFront(cancelled_, "").error().What(),
            "[ERROR] BringWindowToFront: Operation cancelled: context canceled");
  EXPECT_EQ(platform_.MoveWindowToMonitor(cancelled_, "", 1).error().What(),
            "[ERROR] MoveWindowToMonitor: Operation cancelled: context canceled");
}

TEST_F(LinuxPlatformChecks, AProgramThatFailsTheCheckIsNeverLookedFor) {
  EXPECT_EQ(platform_.StartApp(ctx_, "", 0).error().What(), "failed to get app name: program name cannot be empty");
  EXPECT_EQ(platform_.GetAppState(ctx_, "/dev/null").error().What(),
            "failed to get app name: program must be an executable (.exe)");
  EXPECT_EQ(platform_.TerminateApp(ctx_, "/nonexistent/tool.exe").error().What(),
            "[ERROR] TerminateApp: Failed to get application name: invalid program path: stat /nonexistent/tool.exe: "
            "No such file or directory");
  EXPECT_EQ(platform_.BringWindowToFront(ctx_, "").error().What(),
            "[ERROR] BringWindowToFront: Failed to get application name: program name cannot be empty");
  EXPECT_EQ(platform_.MoveWindowToMonitor(ctx_, "", 0).error().What(),
            "[ERROR] MoveWindowToMonitor: Failed to get application name: program name cannot be empty");
}

TEST_F(LinuxPlatformChecks, TerminatingAProgramThatDoesNotRunFailsAndLogsIt) {
  // /bin/true never runs long enough to be found.
  ::testing::internal::CaptureStderr();
  auto ended = platform_.TerminateApp(ctx_, "/bin/true");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().What(), "[ERROR] TerminateApp: No running process found for 'true'");
  EXPECT_THAT(log, ContainsRegex("(^|\n)[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                 "\\[INFO\\] TerminateApp: Attempting to terminate application '/bin/true'\n"));
  EXPECT_THAT(log, HasSubstr(" [DEBUG] getProcessIDs: Searching for all instances of process 'true'\n"));
  EXPECT_THAT(log, HasSubstr(" [INFO] getProcessIDs: No instances of process 'true' were found\n"));
  EXPECT_THAT(log, HasSubstr(" [ERROR] TerminateApp: No running processes found for 'true'\n"));
}

}  // namespace
}  // namespace platform::desktop
