#include "inspector/upload_service.h"

#include <mutex>

#include "base/json.h"
#include "base/url.h"
#include "internal/platform/webview/bind.h"

namespace inspector {
namespace {

namespace u = internal::utils;

// The library's image record: what a successful upload answers with.
bool IsImageRecord(const webview::Json& body) {
  return body.contains("id") && !body["id"].is_null() && body.contains("name") && body["name"].is_string() &&
         body.contains("url") && body["url"].is_string();
}

std::string FormEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

ImageUploadService::ImageUploadService(UploadOptions options, u::Logger logger)
    : options_(std::move(options)),
      logger_(std::move(logger)),
      access_token_(options_.access_token),
      refresh_token_(options_.refresh_token) {
  if (options_.token_url.empty()) options_.token_url = fmt::format("https://{}/oauth2/token", options_.cognito_domain);
}

void ImageUploadService::Adopt(std::string access_token, std::string refresh_token, std::string base_url,
                               std::string cognito_domain, std::string cognito_client_id) {
  std::unique_lock lock(mu_);
  access_token_ = std::move(access_token);
  refresh_token_ = std::move(refresh_token);
  options_.base_url = std::move(base_url);
  if (options_.token_url == fmt::format("https://{}/oauth2/token", options_.cognito_domain)) {
    options_.token_url = fmt::format("https://{}/oauth2/token", cognito_domain);
  }
  options_.cognito_domain = std::move(cognito_domain);
  options_.cognito_client_id = std::move(cognito_client_id);
}

std::pair<std::string, std::string> ImageUploadService::Tokens() const {
  std::shared_lock lock(mu_);
  return {access_token_, refresh_token_};
}

base::Result<base::HttpResponse> ImageUploadService::sendUploadRequest(const std::string& access_token,
                                                                       const std::string& image,
                                                                       const std::string& file_name,
                                                                       const std::string& name) const {
  base::HttpRequest req;
  req.method = "POST";
  {
    std::shared_lock lock(mu_);
    req.url = options_.base_url + kUploadPath;
  }
  req.form = base::MultipartForm{};
  req.form->AddFile("image", file_name, "application/octet-stream", image);
  req.form->AddField("name", name);
  req.headers.emplace_back("Authorization", "Bearer " + access_token);
  req.timeout = options_.timeout;
  req.ca_file = options_.ca_file;
  return base::HttpDo(req);
}

base::Result<std::string> ImageUploadService::refreshAccessToken() {
  std::string refresh, client_id;
  base::HttpRequest req;
  req.method = "POST";
  {
    std::shared_lock lock(mu_);
    refresh = refresh_token_;
    client_id = options_.cognito_client_id;
    req.url = options_.token_url;
  }
  req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.body = "grant_type=refresh_token&refresh_token=" + FormEncode(refresh) + "&client_id=" + FormEncode(client_id);
  req.timeout = options_.timeout;
  req.ca_file = options_.ca_file;
  auto res = base::HttpDo(req);
  if (!res) return base::Fail(base::Error::Wrap("token refresh request failed: ", res.error()));
  if (res->status != 200) {
    return base::Fail(base::Errorf("token refresh failed with status {}: {}", res->status, res->body));
  }
  auto doc = base::json::Parse(res->body);
  if (!doc) return base::Fail(base::Error::Wrap("failed to decode the token refresh answer: ", doc.error()));
  std::string access, new_refresh;
  base::json::RecordReader reader("TokenAnswer");
  reader.Text("access_token", &access).Text("refresh_token", &new_refresh);
  if (auto st = reader.Read(*doc); !st) {
    return base::Fail(base::Error::Wrap("failed to decode the token refresh answer: ", st.error()));
  }
  if (access.empty()) return base::Fail("token refresh answer holds no access token");
  std::unique_lock lock(mu_);
  access_token_ = access;
  if (!new_refresh.empty()) refresh_token_ = new_refresh;
  return access;
}

base::Result<webview::Json> ImageUploadService::UploadImage(const std::string& image, std::string file_name,
                                                            std::string name) {
  if (image.empty()) return base::Fail("no image data");
  if (file_name.empty()) file_name = kDefaultUploadFileName;
  if (name.empty()) name = file_name;
  std::string access;
  {
    std::shared_lock lock(mu_);
    access = access_token_;
  }
  auto res = sendUploadRequest(access, image, file_name, name);
  if (!res) {
    logger_.Error("Image upload failed", {u::Err(res.error())});
    return base::Fail(base::Error::Wrap("failed to upload image: ", res.error()));
  }
  if (res->status == 401) {
    logger_.Info("Upload refused with 401, refreshing the access token");
    auto fresh = refreshAccessToken();
    if (!fresh) {
      logger_.Error("Token refresh failed", {u::Err(fresh.error())});
      return base::Fail(base::Error::Wrap("failed to refresh the access token: ", fresh.error()));
    }
    res = sendUploadRequest(*fresh, image, file_name, name);
    if (!res) {
      logger_.Error("Image upload failed after the token refresh", {u::Err(res.error())});
      return base::Fail(base::Error::Wrap("failed to upload image after the token refresh: ", res.error()));
    }
  }
  const int status = res->status;
  webview::Json answer;
  auto doc = base::json::Parse(res->body);
  if (doc && doc->IsNull()) answer = webview::Json::object();
  if (doc && doc->kind == base::json::Node::Kind::kObject) answer = webview::NodeToJson(*doc);
  if (!answer.is_object()) {
    logger_.Warn("Upload answer is not a JSON object", {{"body", res->body}});
    return webview::Json{
        {"success", false}, {"message", "the server's answer is not JSON"}, {"raw", res->body}, {"status", status}};
  }
  const bool ok = status >= 200 && status < 300 && IsImageRecord(answer);
  answer["status"] = status;
  answer["success"] = ok;
  logger_.Info("Image upload answered", {{"fileName", file_name}, {"name", name}, {"status", int64_t(status)}});
  return answer;
}

}  // namespace inspector
