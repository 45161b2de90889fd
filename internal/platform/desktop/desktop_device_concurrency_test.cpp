// Runs racing for the one desktop device; no X server needed.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "internal/platform/desktop/desktop_device.h"
#include "internal/platform/desktop/x11/settings.h"

namespace platform::desktop {
namespace {

constexpr int kThreads = 8;

TEST(DesktopDeviceConcurrency, OneOfManyRacingRunsAcquiresTheDevice) {
  // Each thread writes its own slot and the slots are read after the joins, so the vector needs no
  // lock.
  std::vector<DesktopDevice*> seen(kThreads);
  std::atomic<int> acquired{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Holds the threads until the last one has started, so that the first GetDesktopDevice call
      // and Acquire are really contended.
      start.arrive_and_wait();
      seen[i] = GetDesktopDevice();
      if (seen[i]->Acquire()) acquired.fetch_add(1);
      // Losers of the race set the index too, since this call needs no acquisition. The last
      // writer is unknown, hence the check for 0 or 1.
      seen[i]->SetMonitorIndex(i % 2);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(acquired.load(), 1);
  for (auto* device : seen) EXPECT_EQ(device, seen[0]);
  int selected = x11::SelectedDisplay();
  EXPECT_TRUE(selected == 0 || selected == 1);
  GetDesktopDevice()->Release();
  EXPECT_TRUE(GetDesktopDevice()->Acquire());
  // The device outlives the test, so it must be left free for the next user in this process.
  GetDesktopDevice()->Release();
}

// Reads and writes the shared settings at the same time. It expects no particular values; its use
// is to expose unsynchronised access, for instance under a thread sanitizer.
TEST(DesktopDeviceConcurrency, SettingsChangeWhileRunsReadThem) {
  DesktopDevice* device = GetDesktopDevice();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      (void)x11::SelectedDisplay();
      (void)x11::MousePause();
      (void)device->MonitorIndex();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    device->SetDelays(i % 3, i % 5);
    device->SetMonitorIndex(i % 2);
    x11::SetSelectedDisplay(i % 2);  // as an identification does, outside the device's lock
  }
  stop.store(true);
  reader.join();
  // Puts the process-wide pauses back to their defaults after the loop's small values.
  device->SetDelays(kDefaultMouseSleepMs, kDefaultKeySleepMs);
}

}  // namespace
}  // namespace platform::desktop
