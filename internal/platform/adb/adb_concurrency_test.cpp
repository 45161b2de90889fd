// Several runs at once: the manager's set-up raced by first callers, and
// devices driven in parallel while their commands are cancelled midway.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/adb/testing/adb_env.h"
#include "internal/utils/engine_logger.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace platform::adb {
namespace {

// Holds a private ADB server that is created but not started, so each test decides what brings it
// up: the manager's set-up in one, an explicit StartServer in the other. data_ stands before
// program_data_ because the environment variable is initialised from its path, and members are
// built in order of declaration and destroyed in reverse.
class ADBConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = fakes::AdbServer::Create(/*start=*/false);
    ASSERT_TRUE(server) << server.error().What();
    server_ = std::move(*server);
  }

  testing::TempDir data_;
  testing::ScopedEnv program_data_{"ProgramData", data_.path()};
  std::unique_ptr<fakes::AdbServer> server_;
};

TEST_F(ADBConcurrencyTest, FirstCallersShareOneSetUpAndDriveDevicesInParallel) {
  // Atomic because the adb_path callback runs on whichever caller's thread does the set-up, and a
  // second, unwanted set-up could run at the same time.
  std::atomic<int> setups = 0;
  ADBManagerSetup setup;
  setup.adb_path = [&]() -> base::Result<std::string> {
    ++setups;
    return std::string(fakes::kAdbProgram);
  };
  setup.server_port = static_cast<uint16_t>(server_->Port());
  ADBManagerOnce once(setup);

  constexpr int kDevices = 4;
  std::vector<std::unique_ptr<fakes::FakeEmulator>> fakes;
  for (int i = 0; i < kDevices; ++i) {
    auto fake = fakes::FakeEmulator::Start();
    ASSERT_TRUE(fake);
    fakes.push_back(std::move(*fake));
  }

  // One slot per thread, sized before any thread starts. A thread writes only its own index and
  // the main thread reads after the joins, so the vectors need no lock.
  std::vector<ADBManager*> managers(kDevices);
  std::vector<std::string> failures(kDevices);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDevices; ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs;
    // the rest is captured by reference and outlives the joins below.
    threads.emplace_back([&, i] {
      auto manager = once.Get();
      if (!manager || *manager == nullptr) {
        failures[i] = "no manager";
        return;
      }
      managers[i] = *manager;
      base::Context ctx;
      auto device = (*manager)->ConnectDevice(ctx, static_cast<uint16_t>(fakes[i]->Port()));
      if (!device) {
        failures[i] = device.error().What();
        return;
      }
      for (int n = 0; n < 10; ++n) {
        if (auto s = (*device)->Tap(ctx, i, n); !s) failures[i] = s.error().What();
      }
      // Commands cancelled while they run, from another thread.
      fakes[i]->SetHang(true);
      for (int n = 0; n < 5; ++n) {
        // A new child context per round, since a cancelled one stays cancelled. The parent ctx is
        // untouched and can still serve the Disconnect at the end.
        auto run = ctx.WithCancel();
        std::thread stopper([&] {
          // The ten taps above are already recorded, so round n waits for command 11 + n: the 11th
          // when n is 0, the 15th when n is 4. Cancelling only then makes sure the command has
          // reached the device.
          fakes[i]->WaitForCommands(11 + n, std::chrono::seconds(10));
          run.Cancel();
        });
        auto s = (*device)->Tap(run, 0, 0);
        stopper.join();
        // A tap that succeeds is a failure here too; the short circuit keeps error() from being
        // read on a success.
        if (s || s.error().What() != "context canceled") failures[i] = "cancel did not end the command";
      }
      (void)(*device)->Disconnect(ctx);
    });
  }
  for (auto& t : threads) t.join();

  // Callers that waited for another's set-up get its manager; the
  // set-up ran once and succeeded, so every caller has it.
  EXPECT_EQ(setups.load(), 1);
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_EQ(failures[i], "") << i;
    EXPECT_EQ(managers[i], managers[0]) << i;
    // Ten completed taps and five cancelled ones; connecting and disconnecting add no device
    // command.
    EXPECT_EQ(fakes[i]->Commands().size(), 15u) << i;
  }
}

// The server lost while several runs use it: the ones that find it gone at
// the same moment start it once between them, and each connects again.
TEST_F(ADBConcurrencyTest, RunsThatFindTheServerGoneTogetherAllConnectAgain) {
  auto client = Client::New(fakes::kAdbProgram, static_cast<uint16_t>(server_->Port()));
  ASSERT_TRUE(client) << client.error().What();
  base::Context ctx;
  ASSERT_TRUE(client->StartServer(ctx));
  ADBManager manager(*client, internal::utils::GetLogger());

  constexpr int kDevices = 6;
  std::vector<std::unique_ptr<fakes::FakeEmulator>> fakes;
  for (int i = 0; i < kDevices; ++i) {
    auto fake = fakes::FakeEmulator::Start();
    ASSERT_TRUE(fake);
    fakes.push_back(std::move(*fake));
    ASSERT_TRUE(manager.ConnectDevice(ctx, static_cast<uint16_t>(fakes.back()->Port())));
  }
  ASSERT_TRUE(fakes::KillAdbServer(server_->Port()));

  std::vector<std::string> failures(kDevices);
  {
    // std::jthread joins in its destructor, so the end of this block waits for all six runs before
    // failures is read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kDevices; ++i) {
      threads.emplace_back([&, i] {
        auto device = manager.ConnectDevice(ctx, static_cast<uint16_t>(fakes[i]->Port()));
        if (!device) {
          failures[i] = device.error().What();
          return;
        }
        if (auto s = (*device)->Tap(ctx, i, i); !s) failures[i] = s.error().What();
        if (auto s = (*device)->Disconnect(ctx); !s) failures[i] = s.error().What();
      });
    }
  }
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_EQ(failures[i], "") << i;
    // The exact list shows that neither connect left a command behind and that the tap was not
    // repeated: device 3 must hold just "input tap 3 3".
    EXPECT_EQ(fakes[i]->Commands(), std::vector<std::string>{fmt::format("input tap {} {}", i, i)}) << i;
  }
}

}  // namespace
}  // namespace platform::adb
