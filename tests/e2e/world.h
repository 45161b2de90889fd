// What every whole-macro test program shares: its own data folders, one
// private ADB server that the process's ADB manager starts on first use
// (HOME, ProgramData and ANDROID_ADB_SERVER_PORT are set before anything touches
// it), an asset server with the button template, and the process's status
// monitor, whose reports are handed to each device's watch.
//
// All tests of a program drive the one process-wide device-run manager (CTest
// runs each test in a process of its own, but the whole program in one
// process must pass too), so each run takes a device identifier of its own
// (NextDeviceID) and a fake emulator of its own, whose port no other live
// emulator has; the manager keeps every finished record, so identifiers are
// never reused within a process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/device_manager.h"
#include "pkg/types/log_entry.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/http_server.h"

namespace e2e {

using namespace std::chrono_literals;

// The timings injected into the process's manager.
inline constexpr std::chrono::milliseconds kStopTimeout = 10s;
inline constexpr std::chrono::milliseconds kStopPollInterval = 10ms;
inline constexpr std::chrono::milliseconds kMonitorInterval = 10ms;
inline constexpr std::chrono::milliseconds kAssetRetryDelay = 20ms;
inline constexpr std::chrono::milliseconds kAssetRequestTimeout = 5s;
inline constexpr std::chrono::milliseconds kAssetHeaderTimeout = 1s;

// The button template's asset identifier on the shared asset server.
inline constexpr int kButtonAsset = 15;

// What the monitor reported for one device, in delivery order.
class DeviceWatch {
 public:
  void Deliver(const macro::DeviceStatusInfo& info);

  std::vector<std::string> Statuses() const;
  // Each report's new log entries (a report without news adds none).
  std::vector<std::vector<types::LogEntry>> Batches() const;
  std::vector<types::LogEntry> Logs() const;
  // The messages of the delivered entries of `level`.
  std::vector<std::string> Messages(const std::string& level) const;
  // Until the monitor has reported `status` at least once.
  bool WaitForStatus(const std::string& status, std::chrono::milliseconds timeout) const;
  // Until the latest report's status is `status`.
  bool WaitForLatest(const std::string& status, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::string> statuses_;
  std::vector<std::vector<types::LogEntry>> batches_;
};

class World : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Root() const { return root_; }
  int AdbServerPort() const { return adb_->Port(); }
  fakes::HttpServer& Assets() { return *http_; }

  // Registers the device's watch; reports for it go there until Unwatch.
  std::shared_ptr<DeviceWatch> Watch(uint32_t deviceID);
  void Unwatch(uint32_t deviceID);

  // Every run calls `hold` as its engine sets up the asset downloader (while
  // the run is "running", before its downloads), until it is cleared with
  // an empty function. For a test whose runs are the only ones going.
  void HoldAssetSetUp(std::function<void()> hold);

 private:
  // Shared with the monitor's callback, which may still run after TearDown.
  struct Watches {
    void Dispatch(const macro::DeviceStatusMap& update);
    std::mutex mu;
    std::map<uint32_t, std::shared_ptr<DeviceWatch>> byDevice;
  };

  std::filesystem::path root_;
  std::filesystem::path old_cwd_;
  std::unique_ptr<fakes::AdbServer> adb_;
  std::unique_ptr<fakes::HttpServer> http_;
  std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
  struct AssetHold {
    std::mutex mu;
    std::function<void()> hold;
  };
  std::shared_ptr<AssetHold> asset_hold_ = std::make_shared<AssetHold>();
};

World& TheWorld();

// A device identifier that no other run of this program uses.
uint32_t NextDeviceID();

// The real asset downloader with the short time limits above.
macro::AssetsDownloaderOptions ShortAssetTimings();

}  // namespace e2e
