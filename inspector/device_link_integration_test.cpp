// The device link with the real ADB program and server, against the fake
// emulator: what the inspector shows is the device's screenshot, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "inspector/device_link.h"
#include "internal/utils/testing/recording_writer.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace inspector {
namespace {

TEST(DeviceLinkWithRealAdb, ConnectCaptureDisconnect) {
  auto server = fakes::AdbServer::Create();
  ASSERT_TRUE(server) << server.error().What();
  // The ADB program finds the private server through the variable it reads.
  base::testing::ScopedEnv port("ANDROID_ADB_SERVER_PORT", std::to_string((*server)->Port()));
  auto emulator = fakes::FakeEmulator::Start();
  ASSERT_TRUE(emulator) << emulator.error().What();
  const std::string png = base::testing::ReadFile(base::testing::SourcePath(__FILE__, "testdata/screen_12345.png"));
  ASSERT_GT(png.size(), 1000u);
  (*emulator)->SetScreenshot(png);

  internal::utils::testing::RecordingWriter log;
  DeviceLinkTimings t;
  t.pause = std::chrono::milliseconds(10);
  auto link = EmulatorDeviceService::New(fakes::kAdbProgram, log.Logger(), t);
  ASSERT_TRUE(link) << link.error().What();
  const uint16_t emu_port = uint16_t((*emulator)->Port());
  ASSERT_TRUE((*link)->Connect(emu_port)) << log.All();
  EXPECT_TRUE((*link)->IsConnected());
  auto shot = (*link)->CaptureImage();
  ASSERT_TRUE(shot) << shot.error().What();
  EXPECT_EQ(*shot, png);
  EXPECT_TRUE((*link)->Disconnect());
  EXPECT_FALSE((*link)->IsConnected());
  EXPECT_FALSE((*link)->CaptureImage());
  EXPECT_TRUE((*link)->Close());
  // The shared server is still up: the link never stops it.
  EXPECT_TRUE(fakes::AdbHostQuery((*server)->Port(), "host:version"));
}

}  // namespace
}  // namespace inspector
