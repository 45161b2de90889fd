// The image upload: a multipart form rather than JSON, and so an exchange
// of its own beside makeRequestWithRetry. Its status is judged like every
// other request's: 2xx is success, 401 takes the refresh path, anything
// else is refused with the answer body.
#include <string>

#include "sdk/client.h"
#include "sdk/log_safety.h"

namespace sdk {

namespace {

using internal::utils::Err;

constexpr const char* kUploadPath = "/api/users/images";

bool ValidPartName(const std::string& name) {
  return name.find_first_of(std::string_view("\r\n\"\0", 4)) == std::string::npos;
}

}  // namespace

base::Result<dto::UserImageDto> Client::MakeUploadImageToLibraryReq(const std::string& file_content,
                                                                    const std::string& file_name,
                                                                    const std::string& name) {
  Logger log = logger_.With("method", "MakeUploadImageToLibraryReq");
  // The file name goes into the part's header: a quote or a line break
  // would end it early.
  if (!ValidPartName(file_name)) {
    base::Error err = base::Errorf("invalid file name {:?}: quotes and line breaks are not allowed", file_name);
    log.Error("Error creating form file", {Err(err)});
    return base::Fail(std::move(err));
  }

  for (bool is_repeat = false;; is_repeat = true) {
    TokenCopy token = CopyToken();
    if (auto ok = CheckTransport(token.AccessToken); !ok) {
      log.Error("Error creating request", {Err(ok.error())});
      return base::Fail(std::move(ok.error()));
    }
    base::HttpRequest request = BaseRequest();
    request.method = "POST";
    request.url = scheme_ + "://" + base_url_ + kUploadPath;
    setHeaders(request, token.AccessToken);  // the form's own type replaces "Content-Type"
    base::MultipartForm form;
    form.AddFile("image", file_name, "application/octet-stream", file_content).AddField("name", name);
    request.form = std::move(form);

    bool body_started = false;
    std::string body;
    request.on_response = [&body_started](const base::HttpResponse&) -> base::Status {
      body_started = true;
      return base::Ok();
    };
    request.sink = [&body](std::string_view piece) -> base::Status {
      body.append(piece);
      return base::Ok();
    };
    auto response = base::HttpDo(request);
    if (!response && body_started) {
      log.Error("Error reading response body", {{"response", SafeBodyForLog(body)}, Err(response.error())});
      return base::Fail(std::move(response.error()));
    }
    if (!response) {
      log.Error("Error making request", {Err(response.error())});
      return base::Fail(std::move(response.error()));
    }

    if (response->status == 401) {
      auto again = OnUnauthorized(is_repeat, body, kUploadPath, response->status, token.Generation);
      if (!again) return base::Fail(std::move(again.error()));
      continue;
    }
    if (response->status < 200 || response->status > 299) return base::Fail(body);

    auto image = dto::DecodeJson<dto::UserImageDto>(body);
    if (!image) {
      log.Error("Error parsing response body", {{"response", SafeBodyForLog(body)}, Err(image.error())});
      return base::Fail(std::move(image.error()));
    }
    options_.DefaultLogger.Info("Upload image to library response",
                                {{"response", SafeBodyForLog(dto::EncodeJson(*image))}});
    return image;
  }
}

}  // namespace sdk
