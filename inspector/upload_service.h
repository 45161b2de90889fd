// Uploads a cropped PNG from the inspector to the user's image library,
// with the access token the workbench handed over; on a 401 it refreshes its
// own copy of the tokens at the identity provider once and sends again.
#pragma once

#include <chrono>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"

namespace inspector {

inline constexpr char kUploadPath[] = "/api/users/images";
inline constexpr char kDefaultUploadFileName[] = "cropped_image.png";

struct UploadOptions {
  std::string access_token;
  std::string refresh_token;
  std::string cognito_domain;     // host of the token endpoint
  std::string cognito_client_id;
  std::string base_url;           // scheme and host
  std::chrono::milliseconds timeout{30000};
  std::string ca_file;            // trusted certificates for a local server; empty: the system's
  // The token endpoint; empty: "https://<cognito_domain>/oauth2/token".
  std::string token_url;
};

class ImageUploadService {
 public:
  ImageUploadService(UploadOptions options, internal::utils::Logger logger);

  // The answer map whenever the server's answer was read, whatever its status.
  base::Result<webview::Json> UploadImage(const std::string& image, std::string file_name, std::string name);

  base::Result<base::HttpResponse> sendUploadRequest(const std::string& access_token, const std::string& image,
                                                     const std::string& file_name, const std::string& name) const;
  base::Result<std::string> refreshAccessToken();

  // A later launch's sign-in and server: the tokens and endpoints of the
  // uploads from now on.
  void Adopt(std::string access_token, std::string refresh_token, std::string base_url, std::string cognito_domain,
             std::string cognito_client_id);

  // The current tokens (tests).
  std::pair<std::string, std::string> Tokens() const;

 private:
  UploadOptions options_;
  internal::utils::Logger logger_;
  mutable std::shared_mutex mu_;
  std::string access_token_;
  std::string refresh_token_;
};

}  // namespace inspector
