// The asset downloader of one run: brings a macro's template images into
// the cache folder shared by all runs (one file per asset, named by its
// decimal identifier), downloading only what is missing or whose MD5 no
// longer matches, and serves the decoded images to the run's commands.
//
// Downloads do not follow the run's cancellation: each request has its own
// time limits. Several runs may download the same asset at once: each
// download writes a temporary file of its own, and a per-asset lock of the
// process, held from the existence check to the rename, lets the later run
// find the finished file instead of fetching it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/error.h"
#include "base/http.h"
#include "internal/utils/logger.h"
#include "pkg/macro/image_cache.h"
#include "pkg/macro/log_buffer.h"
#include "pkg/macro/macro_dto.h"
#include "pkg/types/asset.h"

namespace macro {

inline constexpr int kAssetDownloadAttempts = 3;
inline constexpr int kAssetMaxRedirects = 10;
// A template image is far smaller; a larger answer is refused while it arrives.
inline constexpr uint64_t kAssetMaxBytes = 64ull << 20;

struct AssetsDownloaderOptions {
  // The wait between the attempts of one asset.
  std::chrono::milliseconds retry_delay{5000};
  // The whole request, body included.
  std::chrono::milliseconds request_timeout{30000};
  // From sending the request until the response headers are complete.
  std::chrono::milliseconds header_timeout{10000};
  // Where the structured records go; the engine's logger when not set. The
  // records carry "module" = "assets_downloader" either way.
  std::optional<internal::utils::Logger> logger;
};

class AssetsDownloader final : public types::Asset {
 public:
  // Each asset in list order, one after the other; the first asset that
  // fails three attempts fails the whole list and later ones are not tried.
  base::Status DownloadAssets(const std::vector<AssetDTO>& assets);

  // The cache folder joined with `asset_id`.
  std::string GetAssetPath(const std::string& asset_id) override;
  // The cached file of a decimal identifier decoded as a three-channel
  // colour image, decoded once per run and shared afterwards. Anything but
  // a decimal identifier is refused without reading a file.
  base::Result<cv::Mat> GetImage(const std::string& asset_id) override;

  // Drops the run's decoded images; the files stay.
  void ClearCache();
  // Ends the run's use of the downloader; never fails.
  base::Status Close();

  const std::string& FolderPath() const { return folderPath_; }

 private:
  friend base::Result<std::shared_ptr<AssetsDownloader>> NewAssetsDownloader(std::shared_ptr<QueuedLogBuffer>,
                                                                             AssetsDownloaderOptions);
  AssetsDownloader(std::string folder_path, std::shared_ptr<QueuedLogBuffer> logger, base::HttpRequest client,
                   internal::utils::Logger log, std::chrono::milliseconds retry_delay);

  base::Status downloadAsset(int64_t id, const std::string& name, const std::string& url, const std::string& hash);
  base::Status downloadWithValidation(int64_t id, const std::string& name, const std::string& url,
                                      const std::string& hash, const std::string& path);
  base::Status verifyFileHash(const std::string& path, const std::string& expected);

  std::string folderPath_;
  std::shared_ptr<QueuedLogBuffer> logger_;  // the run log
  base::HttpRequest client_;                 // the settings of every request
  ImageCache imageCache_;
  internal::utils::Logger log_;  // structured records
  std::chrono::milliseconds retryDelay_;
};

// The cache folder ("ostlefold/macro_images" under the roaming folder) is
// created when missing. `logger` is the run log.
base::Result<std::shared_ptr<AssetsDownloader>> NewAssetsDownloader(std::shared_ptr<QueuedLogBuffer> logger,
                                                                    AssetsDownloaderOptions options = {});

}  // namespace macro
