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
#include "internal/platform/webview/testing/recording_ui.h"

namespace inspector {
namespace {

// Waits for `done`; the guard only keeps a broken build from hanging.
template <typename F>
bool WaitUntil(F done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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
  webview::testing::RecordingWriter log;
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
  int Count(std::string_view message) const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.message == message ? 1 : 0;
    return n;
  }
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
  EXPECT_TRUE(WaitUntil([&] { return Count("Clean-up complete") == 2; }));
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
  ASSERT_TRUE(WaitUntil([&] {
    std::istringstream calls(base::testing::ReadFile(d + "/calls"));
    for (std::string line; std::getline(calls, line);) {
      if (line.ends_with(" connect 127.0.0.1:5555")) connect_pid = std::stoi(line);
    }
    return connect_pid != 0;
  }));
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
  EXPECT_TRUE(WaitUntil([&] { return log.Has("Clean-up worker finished"); }));
}

TEST_F(AppTest, CleanUpRunsOnceForEveryCaller) {
  Link();
  auto app = Make();
  std::thread a([&] { app->cleanup(); });
  std::thread b([&] { app->cleanup(); });
  a.join();
  b.join();
  app->cleanup();
  int closes = 0;
  for (const auto& line : log.Lines()) closes += line.message == "Closing the emulator device link" ? 1 : 0;
  EXPECT_EQ(closes, 2);  // the App's line and the link's own, once each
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
