#include "tests/e2e/world.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "internal/commands/atomic/testing/vision.h"
#include "internal/platform/adb/server_port.h"
#include "pkg/macro/engine.h"

namespace e2e {

namespace {

// The engine's RunAssets over the real downloader.
class DownloaderAssets final : public macro::RunAssets {
 public:
  explicit DownloaderAssets(std::shared_ptr<macro::AssetsDownloader> downloader) : downloader_(std::move(downloader)) {}
  std::string GetAssetPath(const std::string& id) override { return downloader_->GetAssetPath(id); }
  base::Result<cv::Mat> GetImage(const std::string& id) override { return downloader_->GetImage(id); }
  base::Status DownloadAssets(const std::vector<macro::AssetDTO>& assets) override {
    return downloader_->DownloadAssets(assets);
  }
  base::Status Close() override { return downloader_->Close(); }

 private:
  std::shared_ptr<macro::AssetsDownloader> downloader_;
};

}  // namespace

// ---- the watch ----

void DeviceWatch::Deliver(const macro::DeviceStatusInfo& info) {
  {
    std::lock_guard lock(mu_);
    statuses_.push_back(info.CurrentStatus);
    if (info.LatestLogs && !info.LatestLogs->empty()) batches_.push_back(*info.LatestLogs);
  }
  changed_.notify_all();
}

std::vector<std::string> DeviceWatch::Statuses() const {
  std::lock_guard lock(mu_);
  return statuses_;
}

std::vector<std::vector<types::LogEntry>> DeviceWatch::Batches() const {
  std::lock_guard lock(mu_);
  return batches_;
}

std::vector<types::LogEntry> DeviceWatch::Logs() const {
  std::lock_guard lock(mu_);
  std::vector<types::LogEntry> all;
  for (const auto& batch : batches_) all.insert(all.end(), batch.begin(), batch.end());
  return all;
}

std::vector<std::string> DeviceWatch::Messages(const std::string& level) const {
  std::vector<std::string> out;
  for (const auto& entry : Logs()) {
    if (entry.Level == level) out.push_back(entry.Message);
  }
  return out;
}

bool DeviceWatch::WaitForStatus(const std::string& status, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout,
                           [&] { return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end(); });
}

bool DeviceWatch::WaitForLatest(const std::string& status, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return !statuses_.empty() && statuses_.back() == status; });
}

// ---- the world ----

void World::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "macro_e2e_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  std::filesystem::create_directories(root_ / "programdata");
  std::filesystem::create_directories(root_ / "appdata");
  // The tools, the engine's log, the asset cache and "cropped.png" all land
  // in this program's own folders.
  ::setenv("ProgramData", (root_ / "programdata").c_str(), 1);
  ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(root_);

  // A free port and a private HOME; the process's ADB manager starts the
  // server there on its first use, from the carried program.
  auto server = fakes::AdbServer::Create(/*start=*/false);
  ASSERT_TRUE(server) << server.error().What();
  adb_ = std::move(*server);
  ::setenv(platform::adb::kServerPortVariable, fmt::format("{}", adb_->Port()).c_str(), 1);

  ASSERT_TRUE(macro::AdjustProcessManagerOptionsForTesting([hold = asset_hold_](
                                                               macro::EmulatorDeviceManagerOptions& options) {
    options.stop_timeout = kStopTimeout;
    options.stop_poll_interval = kStopPollInterval;
    options.backends.new_asset_downloader =
        [hold](std::shared_ptr<macro::QueuedLogBuffer> log) -> base::Result<std::shared_ptr<macro::RunAssets>> {
      std::function<void()> wait;
      {
        std::lock_guard lock(hold->mu);
        wait = hold->hold;
      }
      if (wait) wait();
      auto downloader = macro::NewAssetsDownloader(std::move(log), ShortAssetTimings());
      if (!downloader) return base::Fail(std::move(downloader.error()));
      return std::shared_ptr<macro::RunAssets>(std::make_shared<DownloaderAssets>(std::move(*downloader)));
    };
  })) << "the process's manager was built before the test set-up";

  auto http = fakes::HttpServer::Start();
  ASSERT_TRUE(http) << http.error().What();
  http_ = std::move(*http);
  http_->Serve(fmt::format("/assets/{}.png", kButtonAsset), 200,
               atomic::testing::EncodePNG(atomic::testing::ButtonTemplate()), "image/png");

  macro::GetEmulatorDeviceManager().StartMonitoring(
      [watches = watches_](macro::DeviceStatusMap update) { watches->Dispatch(update); }, kMonitorInterval);
}

void World::TearDown() {
  macro::EmulatorDeviceManager& manager = macro::GetEmulatorDeviceManager();
  EXPECT_TRUE(manager.WaitForRuns(60s)) << manager.ActiveRuns() << " runs still going";
  manager.StopMonitoring();
  http_.reset();
  adb_.reset();
  std::error_code ec;
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(root_, ec);
}

std::shared_ptr<DeviceWatch> World::Watch(uint32_t deviceID) {
  auto watch = std::make_shared<DeviceWatch>();
  std::lock_guard lock(watches_->mu);
  watches_->byDevice[deviceID] = watch;
  return watch;
}

void World::HoldAssetSetUp(std::function<void()> hold) {
  std::lock_guard lock(asset_hold_->mu);
  asset_hold_->hold = std::move(hold);
}

void World::Unwatch(uint32_t deviceID) {
  std::lock_guard lock(watches_->mu);
  watches_->byDevice.erase(deviceID);
}

void World::Watches::Dispatch(const macro::DeviceStatusMap& update) {
  for (const auto& [group, devices] : update) {
    for (const auto& [id, info] : devices) {
      std::shared_ptr<DeviceWatch> watch;
      {
        std::lock_guard lock(mu);
        auto it = byDevice.find(id);
        if (it != byDevice.end()) watch = it->second;
      }
      if (watch) watch->Deliver(info);
    }
  }
}

World& TheWorld() {
  static World* const world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));
  return *world;
}

namespace {
// Registered before main, so that the environment is set up before any test.
[[maybe_unused]] const World& registered = TheWorld();
}  // namespace

uint32_t NextDeviceID() {
  static std::atomic<uint32_t> next{1000};
  return next.fetch_add(1);
}

macro::AssetsDownloaderOptions ShortAssetTimings() {
  macro::AssetsDownloaderOptions options;
  options.retry_delay = kAssetRetryDelay;
  options.request_timeout = kAssetRequestTimeout;
  options.header_timeout = kAssetHeaderTimeout;
  return options;
}

}  // namespace e2e
