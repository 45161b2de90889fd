#include "services/user_image_service.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "utils/logger.h"

namespace services {

using internal::utils::Err;
using internal::utils::Logger;

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

UserImageService::UserImageService(UserImageServiceOptions options) : options_(std::move(options)) {
  if (!options_.client) options_.client = [] { return sdk::GetClient(); };
  if (!options_.logger) options_.logger = [] { return utils::GetLogger(); };
}

void UserImageService::SetContext(webview::UiContext& ctx) {
  ctx_.Set(ctx);
  Logger logger = options_.logger().With("service", "UserImageService");
  std::lock_guard lock(mu_);
  logger_ = std::move(logger);
}

Logger UserImageService::Log() const {
  std::lock_guard lock(mu_);
  return logger_;
}

base::Result<std::shared_ptr<sdk::Client>> UserImageService::Api() const {
  std::shared_ptr<sdk::Client> client = options_.client();
  if (!client) return base::Fail("API client is not initialized");
  return client;
}

base::Result<dto::UserImageDto> UserImageService::UploadImageToLibrary(const dto::CreateUserImageDto& request) {
  const Logger log = Log();
  const std::string file_name = BaseName(request.ImagePath);
  log.Info("Uploading image to library", {{"path", request.ImagePath}, {"name", request.Name}});
  if (!options_.was_selected || !options_.was_selected(request.ImagePath)) {
    base::Error refused(kImageNotPicked);
    log.Error("Failed to open image file", {{"path", request.ImagePath}, Err(refused)});
    return base::Fail(std::move(refused));
  }
  auto api = Api();
  if (!api) return base::Fail(api.error());
  std::string content;
  {
    std::ifstream file(request.ImagePath, std::ios::binary);
    if (!file) {
      base::Error failed = base::Errorf("open {}: no such file or it cannot be read", request.ImagePath);
      log.Error("Failed to open image file", {{"path", request.ImagePath}, Err(failed)});
      return base::Fail(std::move(failed));
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) {
      base::Error failed = base::Errorf("read {}: the file cannot be read", request.ImagePath);
      log.Error("Failed to open image file", {{"path", request.ImagePath}, Err(failed)});
      return base::Fail(std::move(failed));
    }
    content = std::move(bytes).str();
  }
  auto uploaded = (*api)->MakeUploadImageToLibraryReq(content, file_name, request.Name);
  if (!uploaded) {
    log.Error("Failed to upload image to library", {Err(uploaded.error())});
    return uploaded;
  }
  log.Info("Upload image to library response", {{"response", dto::EncodeJson(*uploaded)}});
  return uploaded;
}

base::Result<dto::PaginatedUserImagesDto> UserImageService::ListUserImages(const dto::GetUserImagesDto& filter) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  return (*api)->MakeGetUserImagesRequest(filter);
}

base::Result<dto::UserImageDto> UserImageService::GetUserImageById(uint64_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  return (*api)->MakeGetUserImageByIdRequest(id);
}

base::Status UserImageService::DeleteUserImageById(uint64_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  return (*api)->MakeDeleteUserImageByIdRequest(id);
}

base::Result<dto::UserImageDto> UserImageService::SelectImageAndUploadToLibrary() {
  if (!options_.select_image) return base::Fail("the image picker is not available");
  auto path = options_.select_image();
  if (!path) return base::Fail(path.error());
  dto::CreateUserImageDto request;
  request.Name = BaseName(*path);
  request.ImagePath = *path;
  return UploadImageToLibrary(request);
}

}  // namespace services
