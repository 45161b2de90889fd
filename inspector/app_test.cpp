#include "inspector/app.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "base/testing/wait_until.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Limits far off: only the shutdown can end a run.
DeviceLinkTimings Patient() {
  DeviceLinkTimings t;
  t.connect_limit = std::chrono::minutes(5);
  t.final_limit = std::chrono::minutes(5);
  return t;
}

struct AppTest : ::testing::Test {
  base::testing::TempDir dir;
  internal::utils::testing::RecordingWriter log;
  Services services;
  std::promise<int> exited;

  // A device link whose ADB program runs `script` (after "#!/bin/bash").
  void Link(const std::string& script = "exit 0", DeviceLinkTimings t = {}) {
    const std::string adb = dir.path() + "/adb";
    base::testing::WriteFile(adb, "#!/bin/bash\n" + script + "\n");
    ::chmod(adb.c_str(), 0755);
    t.pause = std::chrono::milliseconds(1);
    services.device_link = std::move(*EmulatorDeviceService::New(adb, log.Logger(), t));
  }
  std::unique_ptr<App> Make(AppTimings timings = {}) {
    return std::make_unique<App>(services, log.Logger(), timings, [this](int code) { exited.set_value(code); });
  }
  int Count(std::string_view message) const { return static_cast<int>(log.WithMessage(message).size()); }
};

TEST_F(AppTest, InfoAndHooks) {
  auto app = Make();
  EXPECT_EQ(app->GetApplicationInfo(),
            (std::map<std::string, std::string>{{"name", "Scoutlet"}, {"version", "1.0.0"}, {"status", "running"}}));
  Link();
  EXPECT_FALSE(app->OnBeforeClose());  // the window always closes
  app->OnShutdown();
  EXPECT_TRUE(log.Has("Shutdown complete"));
  // The window's delayed clean-up waits for the same run and ends too.
  EXPECT_TRUE(base::testing::WaitUntil([&] { return Count("Clean-up complete") == 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(Count("Closing the emulator device link"), 2);  // the App's line and the link's own, once each
}

// A connect hangs in its ADB child, and the last command of the link's
// shutdown is held until the test lets it go: the clean-up gives up at its
// limit, and the hanging child is killed, not left behind.
TEST_F(AppTest, CleanUpGivesUpAfterItsLimitAndKillsTheHangingChild) {
  const std::string d = dir.path();
  Link(fmt::format(R"(echo "$$ $*" >> {0}/calls
case "$1" in
  connect) exec sleep 300 ;;
  devices) while [ -f {0}/hold ]; do sleep 0.05; done ;;
esac
exit 0)",
                   d),
       Patient());
  std::future<base::Status> connecting =
      std::async(std::launch::async, [&] { return services.device_link->Connect(5555); });
  pid_t connect_pid = 0;
  ASSERT_TRUE(base::testing::WaitUntil(
      [&] {
        std::istringstream calls(base::testing::ReadFile(d + "/calls"));
        for (std::string line; std::getline(calls, line);) {
          if (line.ends_with(" connect 127.0.0.1:5555")) connect_pid = std::stoi(line);
        }
        return connect_pid != 0;
      },
      std::chrono::seconds(60)));
  base::testing::WriteFile(d + "/hold", "");

  AppTimings t;
  t.cleanup_limit = std::chrono::milliseconds(200);
  auto app = Make(t);
  app->cleanup();
  EXPECT_TRUE(log.Has("Clean-up did not finish in time"));
  EXPECT_FALSE(log.Has("Clean-up complete"));

  // The link's shutdown ended the connect at once: its child is gone and
  // the connect failed, long before the connect's own limit.
  ASSERT_EQ(connecting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(connecting.get());
  EXPECT_TRUE(ProcessGone(connect_pid));

  // Let the last command end; the worker then finishes.
  std::filesystem::remove(d + "/hold");
  EXPECT_TRUE(base::testing::WaitUntil([&] { return log.Has("Clean-up worker finished"); }, std::chrono::seconds(60)));
}

TEST_F(AppTest, CleanUpRunsOnceForEveryCaller) {
  Link();
  auto app = Make();
  std::thread a([&] { app->cleanup(); });
  std::thread b([&] { app->cleanup(); });
  a.join();
  b.join();
  app->cleanup();
  // The App's line and the link's own, once each.
  EXPECT_EQ(log.WithMessage("Closing the emulator device link").size(), 2u);
}

TEST_F(AppTest, ForceCloseAnswersAtOnceThenExitsWithZero) {
  Link();
  auto app = Make();
  app->ForceClose();
  auto code = exited.get_future();
  ASSERT_EQ(code.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(code.get(), 0);
}

}  // namespace
}  // namespace inspector
