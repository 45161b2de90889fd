/*
 * Recognises text in a rectangle of a Base64 PNG. A request is decoded from JSON, and ProcessOCR
 * then decodes the picture, crops it if asked, sets the filter on the client and runs the
 * recognition. Errors on that path are put into the OCRResult, which ToJson turns into the answer.
 * The service holds one client with a changeable configuration, so a recognition keeps the lock
 * exclusively from start to end.
 */
#include "inspector/ocr_service.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/base64.h"
#include "base/strings.h"
#include "pkg/imageutils/tesseract/program.h"

namespace inspector {
namespace {

namespace tess = imageutils::tesseract;
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";

}  // namespace

base::Result<OCRRequest> DecodeOCRRequest(const base::json::Node& node) {
  OCRRequest r;
  base::json::RecordReader reader("OCRRequest");
  reader.Text("imageData", &r.imageData)
      .Text("language", &r.language)
      .Text("filter", &r.filter)
      .Int("x", &r.x)
      .Int("y", &r.y)
      .Int("width", &r.width)
      .Int("height", &r.height);
  // Names that are absent leave their fields at the defaults, so a request without width and
  // height means the whole picture.
  if (auto st = reader.Read(node); !st) return base::Fail(st.error());
  return r;
}

webview::Json ToJson(const OCRResult& result) {
  webview::Json j;
  j["text"] = result.text;
  j["success"] = result.success;
  if (!result.error.empty()) j["error"] = result.error;
  j["language"] = result.language;
  j["region"] = {
      {"x", result.region.x}, {"y", result.region.y}, {"width", result.region.width}, {"height", result.region.height}};
  return j;
}

base::Result<std::unique_ptr<OCRService>> OCRService::New(const std::string& tesseract_path,
                                                          internal::utils::Logger logger,
                                                          std::chrono::nanoseconds time_limit) {
  if (tesseract_path.empty()) return base::Fail("tesseract path is empty");
  auto client = tess::NewClient(tesseract_path, "", "", time_limit, 0, tess::OutputType::kText);
  if (!client) return base::Fail(base::Error::Wrap("failed to create the OCR client: ", client.error()));
  // The constructor is private, which std::make_unique cannot reach. A service therefore exists
  // only once its client has been created.
  return std::unique_ptr<OCRService>(new OCRService(std::move(*client), std::move(logger)));
}

base::Result<cv::Mat> cropImage(const cv::Mat& image, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return base::Fail("invalid crop region");
  // A region may end exactly on the edge: in a picture 640 wide, x 600 with width 40 passes and
  // width 41 fails.
  if (x + width > image.cols || y + height > image.rows) return base::Fail("crop region is outside the image");
  // This view shares its pixels with the input. Each branch below writes to a separate matrix, so
  // the caller gets a copy that does not depend on the source image.
  cv::Mat region = image(cv::Rect(int(x), int(y), int(width), int(height)));
  cv::Mat out;
  switch (region.channels()) {
    case 1:
      cv::cvtColor(region, out, cv::COLOR_GRAY2BGRA);
      break;
    case 3:
      cv::cvtColor(region, out, cv::COLOR_BGR2BGRA);
      break;
    default:
      region.copyTo(out);
      break;
  }
  // 16-bit values are divided by 257, which maps the full range exactly: 65535 / 257 = 255.
  if (out.depth() != CV_8U) out.convertTo(out, CV_8U, out.depth() == CV_16U ? 1.0 / 257 : 1.0);
  return out;
}

const tess::OCRConfig& ocrFilterPreset(std::string_view filter) {
  // Starting from "none" is what makes an unknown name harmless.
  const char* name = tess::kFilterNone;
  if (filter == "NUMBER")
    name = tess::kFilterNumber;
  else if (filter == "TEXT")
    name = tess::kFilterNone;
  else if (filter == "PATTERN")
    name = tess::kFilterPattern;
  else if (filter == "INTEGER_ONLY")
    name = tess::kFilterIntegerOnly;
  else if (filter == "FLOAT_ONLY")
    name = tess::kFilterFloatOnly;
  // The dereference relies on FindPreset knowing each of the names chosen above. The reference
  // leads to the shared record, not to a copy.
  return *tess::FindPreset(name);
}

OCRResult OCRService::ProcessOCR(const OCRRequest& request) {
  // Held over the whole call because SetOCRConfig changes the client that ImageToString then uses;
  // a second call in between could switch the filter.
  std::unique_lock lock(mu_);
  OCRResult result;
  // Filled in before the first check, so failed results echo the request too.
  result.language = request.language;
  result.region = {request.x, request.y, request.width, request.height};
  if (request.imageData.empty()) {
    result.error = "no image data";
    return result;
  }
  // The default applies to the recognition only; the result keeps the empty language as it was
  // sent.
  const std::string language = request.language.empty() ? "eng" : request.language;
  std::string_view data = request.imageData;
  // Only this exact prefix is removed. The header of another data URL stays in the text and makes
  // the Base64 decoding fail.
  if (data.starts_with(kPngDataUrl)) data.remove_prefix(kPngDataUrl.size());
  auto bytes = base::Base64Decode(data);
  if (!bytes) {
    result.error = "failed to decode base64 image data: " + bytes.error().What();
    return result;
  }
  cv::Mat image;
  // imdecode may report bad data by an exception or by an empty matrix, so both are handled. An
  // empty buffer skips the call and ends in the same message as bytes that are no picture.
  try {
    std::vector<uchar> buf(bytes->begin(), bytes->end());
    // Decoded with what the PNG holds, alpha included.
    image = buf.empty() ? cv::Mat() : cv::imdecode(buf, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception& e) {
    result.error = std::string("failed to decode PNG image: ") + e.what();
    return result;
  }
  if (image.empty()) {
    result.error = "failed to decode PNG image: not a PNG image";
    return result;
  }
  // If either size is zero or negative, the whole picture is used and x and y are not checked.
  if (request.width > 0 && request.height > 0) {
    auto cropped = cropImage(image, request.x, request.y, request.width, request.height);
    if (!cropped) {
      result.error = "failed to crop image: " + cropped.error().What();
      return result;
    }
    image = std::move(*cropped);
  }
  client_.SetOCRConfig(ocrFilterPreset(request.filter));
  auto text = client_.ImageToString(image, language);
  if (!text) {
    result.error = "OCR failed: " + text.error().What();
    return result;
  }
  result.text = std::string(base::TrimSpace(*text));
  result.success = true;
  logger_.Info("OCR completed", {{"language", language},
                                 {"filter", request.filter},
                                 {"x", request.x},
                                 {"y", request.y},
                                 {"width", request.width},
                                 {"height", request.height},
                                 {"result", result.text}});
  return result;
}

base::Result<std::vector<std::string>> OCRService::GetAvailableLanguages() const {
  // Callers may list languages side by side, but they wait while a recognition is running.
  std::shared_lock lock(mu_);
  return tess::GetAvailableLanguages();
}

}  // namespace inspector
