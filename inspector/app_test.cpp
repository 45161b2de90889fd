#include "inspector/app.h"

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

struct AppTest : ::testing::Test {
  base::testing::TempDir dir;
  internal::utils::testing::RecordingWriter log;
  Services services;
  std::promise<int> exited;

  // A device link whose ADB program takes `seconds` for every command.
  void Link(int seconds) {
    const std::string adb = dir.path() + "/adb";
    std::ofstream(adb) << fmt::format("#!/bin/sh\nsleep {}\n", seconds);
    ::chmod(adb.c_str(), 0755);
    DeviceLinkTimings t;
    t.final_limit = std::chrono::milliseconds(5000);
    services.device_link = std::move(*EmulatorDeviceService::New(adb, log.Logger(), t));
  }
  std::unique_ptr<App> Make(AppTimings timings = {}) {
    return std::make_unique<App>(services, log.Logger(), timings, [this](int code) { exited.set_value(code); });
  }
};

TEST_F(AppTest, InfoAndHooks) {
  auto app = Make();
  EXPECT_EQ(app->GetApplicationInfo(),
            (std::map<std::string, std::string>{{"name", "Scoutlet"}, {"version", "1.0.0"}, {"status", "running"}}));
  Link(0);
  EXPECT_FALSE(app->OnBeforeClose());  // the window always closes
  app->OnShutdown();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the delayed clean-up ends first
  EXPECT_TRUE(log.Has("Clean-up complete"));
}

TEST_F(AppTest, CleanUpGivesUpAfterItsLimit) {
  Link(3);
  AppTimings t;
  t.cleanup_limit = std::chrono::milliseconds(200);
  auto app = Make(t);
  const auto start = std::chrono::steady_clock::now();
  app->cleanup();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(log.Has("Clean-up did not finish in time"));
  std::this_thread::sleep_for(std::chrono::seconds(4));  // let the worker end before the link goes
}

TEST_F(AppTest, CleanUpRunsOnceForEveryCaller) {
  Link(0);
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
  Link(0);
  auto app = Make();
  app->ForceClose();
  auto code = exited.get_future();
  ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(code.get(), 0);
}

}  // namespace
}  // namespace inspector
