// What the benchmark programs share: the median timing of an operation, a
// device that does nothing, so that only the code under measure shows, and
// the real ADB server with a fake emulator for those that measure that path.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/utils/logger.h"
#include "pkg/types/device.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace bench {

// The median of `runs` timed calls of `op`, in milliseconds; -1 when one fails.
inline double MedianMs(int runs, const std::function<bool()>& op) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!op()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A connected mobile device whose every operation succeeds at once.
class QuietDevice : public types::Device {
 public:
  base::Status ActivateApp(const base::Context&, const std::string&) override { return base::Ok(); }
  base::Result<types::Bytes> CaptureScreen(const base::Context&) override { return types::Bytes(); }
  base::Status Disconnect(const base::Context&) override { return base::Ok(); }
  base::Result<std::string> GetAppState(const base::Context&, const std::string&) override { return std::string(); }
  types::DeviceType GetType() const override { return std::string(types::kDeviceMobile); }
  base::Status InputText(const base::Context&, const std::string&) override { return base::Ok(); }
  bool IsConnected() override { return true; }
  base::Status PressKey(const base::Context&, int64_t) override { return base::Ok(); }
  base::Status Swipe(const base::Context&, int64_t, int64_t, int64_t, int64_t, int64_t) override { return base::Ok(); }
  base::Status Tap(const base::Context&, int64_t, int64_t) override { return base::Ok(); }
  base::Status TerminateApp(const base::Context&, const std::string&) override { return base::Ok(); }
};

// The real ADB server, a fake emulator showing one screen, and our client's
// device connected to it through that server.
struct AdbRig {
  std::unique_ptr<fakes::AdbServer> server;
  std::unique_ptr<fakes::FakeEmulator> fake;
  uint16_t port = 0;  // the server's
  std::optional<platform::adb::ADBManager> manager;
  base::Context ctx;
  std::unique_ptr<platform::adb::ADBDevice> device;

  // Nothing when all is up; else the program's exit code, after a line that
  // names the part missing on this machine (0), or 1 when our client cannot
  // be made.
  std::optional<int> Start(const std::string& screen_png) {
    auto started_server = fakes::AdbServer::Create();
    if (!started_server) {
      std::printf("adb server: %s\n", started_server.error().What().c_str());
      return 0;
    }
    server = std::move(*started_server);
    auto started_fake = fakes::FakeEmulator::Start();
    if (!started_fake) {
      std::printf("fake emulator: %s\n", started_fake.error().What().c_str());
      return 0;
    }
    fake = std::move(*started_fake);
    fake->SetScreenshot(screen_png);

    port = static_cast<uint16_t>(server->Port());
    auto client = platform::adb::Client::New(fakes::kAdbProgram, port);
    if (!client) return 1;
    // A logger that writes nowhere keeps the figures alone on the screen.
    manager.emplace(*client, internal::utils::Logger());
    auto connected = manager->ConnectDevice(ctx, static_cast<uint16_t>(fake->Port()));
    if (!connected) {
      std::printf("connect: %s\n", connected.error().What().c_str());
      return 0;
    }
    device = std::move(*connected);
    return std::nullopt;
  }
};

}  // namespace bench
