// The fake emulator against the real ADB server, driven by the adb program
// itself, so the fake is checked apart from our own client.
#include "tests/fakes/fake_emulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/fakes/adb_server.h"

#include "base/process.h"

namespace fakes {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test records a fake's serial in connected_ before it connects, so TearDown disconnects it
// even when an assertion ends the body early. If SetUp fails, gtest still runs TearDown;
// connected_ is empty then, and the null server_ is not touched.
class FakeEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = AdbServer::Create();
    ASSERT_TRUE(server) << server.error().What();
    server_ = std::move(*server);
  }

  // Uses EXPECT because gtest's ASSERT macros need a void function; callers must check for null
  // themselves.
  std::unique_ptr<FakeEmulator> StartFake(FakeEmulator::Options options = {}) {
    auto fake = FakeEmulator::Start(options);
    EXPECT_TRUE(fake) << fake.error().What();
    if (!fake) return nullptr;
    // An ADB server probes local ports 5555 to 5585 for emulators by itself, so a fake in that
    // range could show up a second time without host:connect.
    EXPECT_FALSE((*fake)->Port() >= 5555 && (*fake)->Port() <= 5585);
    return std::move(*fake);
  }

  // A refused connect is still a successful query: the failure is in the returned text, which the
  // tests match.
  std::string Connect(const FakeEmulator& fake) {
    auto answer = AdbHostQuery(server_->Port(), "host:connect:" + fake.Serial());
    EXPECT_TRUE(answer) << answer.error().What();
    return answer ? *answer : "";
  }

  void TearDown() override {
    for (const auto& serial : connected_) (void)AdbHostQuery(server_->Port(), "host:disconnect:" + serial);
  }

  std::unique_ptr<AdbServer> server_;
  std::vector<std::string> connected_;
};

TEST_F(FakeEmulatorTest, ComesOnlineAndRecordsShellAndExecCommands) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  connected_.push_back(fake->Serial());
  EXPECT_EQ(Connect(*fake), "connected to " + fake->Serial());
  EXPECT_EQ(AdbHostQuery(server_->Port(), "host-serial:" + fake->Serial() + ":get-state").value_or("?"), "device");

  // The key is just the beginning of the command run below. "input tap 1 2" has no output set and
  // yields an empty string.
  fake->SetOutput("dumpsys", "mResumedActivity: x\n");
  auto out = server_->Adb({"-s", fake->Serial(), "shell", "dumpsys activity com.example"});
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, "mResumedActivity: x\n");
  auto tap = server_->Adb({"-s", fake->Serial(), "shell", "input tap 1 2"});
  ASSERT_TRUE(tap) << tap.error().What();
  EXPECT_EQ(*tap, "");
  EXPECT_THAT(fake->Commands(), ElementsAre("dumpsys activity com.example", "input tap 1 2"));
  EXPECT_THAT(fake->Services(), ElementsAre("shell:dumpsys activity com.example", "shell:input tap 1 2"));
}

TEST_F(FakeEmulatorTest, ServesALargeScreenshotByteForByte) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  connected_.push_back(fake->Serial());
  Connect(*fake);
  // The signature holds CR and LF bytes, which any newline translation on the way would change.
  std::string png = "\x89PNG\r\n\x1a\n";
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  while (png.size() < 300000) png.push_back(static_cast<char>(rng()));
  fake->SetScreenshot(png);
  auto out = server_->Adb({"-s", fake->Serial(), "exec-out", "screencap", "-p"});
  ASSERT_TRUE(out) << out.error().What();
  // Compared inside EXPECT_TRUE so that a mismatch prints a size, not 300000 raw bytes.
  EXPECT_TRUE(*out == png) << "got " << out->size() << " bytes";
}

TEST_F(FakeEmulatorTest, DropEndsTheLinkAndTheListener) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  connected_.push_back(fake->Serial());
  Connect(*fake);
  fake->Drop();
  auto state = AdbHostQuery(server_->Port(), "host-serial:" + fake->Serial() + ":get-state");
  // The server notices the lost link in its own time, so this polls for about a second (50 times
  // 20 ms). A failed query also ends the loop, as the device is then gone.
  for (int i = 0; i < 50 && state && *state == "device"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = AdbHostQuery(server_->Port(), "host-serial:" + fake->Serial() + ":get-state");
  }
  EXPECT_FALSE(state && *state == "device");
  // Nothing listens any more, so a new connect is refused.
  EXPECT_THAT(Connect(*fake), HasSubstr("failed to connect"));
}

TEST_F(FakeEmulatorTest, UnauthorizedFakeRefusesEveryKey) {
  auto fake = StartFake({.handshake = FakeEmulator::Handshake::kUnauthorized});
  ASSERT_TRUE(fake);
  connected_.push_back(fake->Serial());
  EXPECT_THAT(Connect(*fake), HasSubstr("failed to authenticate"));
  auto state = AdbHostQuery(server_->Port(), "host-serial:" + fake->Serial() + ":get-state");
  // For an unauthorized device the server answers get-state with an error, not with a state name.
  ASSERT_FALSE(state);
  EXPECT_THAT(state.error().What(), HasSubstr("unauthorized"));
}

TEST_F(FakeEmulatorTest, HangingCommandEndsWhenTheClientGoesAway) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  connected_.push_back(fake->Serial());
  Connect(*fake);
  fake->SetHang(true);
  // Started by hand because the client must still be running when it is killed; -P points it at
  // this test's server, not the default one.
  base::Command command(kAdbProgram, {"-P", std::to_string(server_->Port()), "-s", fake->Serial(), "shell", "sleep"});
  command.SetEnv("HOME", server_->Home());
  ASSERT_TRUE(command.Start());
  // Without this wait the kill could come before the command reached the fake, and nothing would
  // have hung.
  ASSERT_TRUE(fake->WaitForCommands(1, std::chrono::seconds(10)));
  ASSERT_TRUE(command.Kill());
  (void)command.Wait();
  fake->SetHang(false);
  // A second command over the same connection shows that the abandoned one did not block the link.
  auto out = server_->Adb({"-s", fake->Serial(), "shell", "input tap 3 4"});
  EXPECT_TRUE(out) << out.error().What();
}

}  // namespace
}  // namespace fakes
