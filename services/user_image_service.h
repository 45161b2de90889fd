// The user's image library on the server (bound as "UserImageService"):
// uploads a local image, lists the images with paging and a name filter,
// fetches or deletes one. Macros use these images as templates.
//
// An upload reads a local file that the UI names, so it takes only a path
// that the image picker handed out in this process: a page (or anything
// that reaches the bridge) cannot make the workbench send an arbitrary file
// of the user's to the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "dto/user.h"
#include "internal/utils/logger.h"
#include "sdk/client.h"
#include "services/ui_context_slot.h"

namespace services {

inline constexpr char kImageNotPicked[] = "the image was not chosen with the image picker";

struct UserImageServiceOptions {
  // The API client; the process's one by default.
  std::function<std::shared_ptr<sdk::Client>()> client;
  // The logger SetContext derives the service's sub-logger from; the
  // workbench logger by default.
  std::function<internal::utils::Logger()> logger;
  // Whether the image picker handed out this path in this process. Unset:
  // no path is accepted.
  std::function<bool(const std::string& path)> was_selected;
  // Asks the user for a local image; its full path.
  std::function<base::Result<std::string>()> select_image;
};

class UserImageService {
 public:
  explicit UserImageService(UserImageServiceOptions options = {});

  // Stores the UI context and derives the sub-logger "service" =
  // "UserImageService".
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ctx_.Get(); }

  // Sends the file at "image_path" under its own file name, with the
  // library name "name".
  base::Result<dto::UserImageDto> UploadImageToLibrary(const dto::CreateUserImageDto& request);
  base::Result<dto::PaginatedUserImagesDto> ListUserImages(const dto::GetUserImagesDto& filter);
  base::Result<dto::UserImageDto> GetUserImageById(uint64_t id);
  base::Status DeleteUserImageById(uint64_t id);
  // Asks for an image with the picker and uploads it under its file name.
  base::Result<dto::UserImageDto> SelectImageAndUploadToLibrary();

 private:
  base::Result<std::shared_ptr<sdk::Client>> Api() const;
  internal::utils::Logger Log() const;

  UserImageServiceOptions options_;
  UiContextSlot ctx_;
  mutable std::mutex mu_;  // guards logger_
  internal::utils::Logger logger_;
};

// The last element of a path, with "/" or "\" as separators.
std::string BaseName(const std::string& path);

}  // namespace services
