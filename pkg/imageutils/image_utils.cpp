/*
 * Turns encoded images into OpenCV matrices, checks and crops them, and writes them to a given
 * path or into the instance's temporary folder. Base64 text goes through DecodeBase64 into
 * BytesToMat; cropping and both ways of saving run ValidateMat before they touch a matrix.
 * Failures come back as error values, including the standard exceptions OpenCV throws while
 * decoding or encoding. New creates the folder SaveMatTemp depends on and Cleanup deletes it, so
 * SaveMatTemp and Cleanup share one mutex.
 */
#include "pkg/imageutils/image_utils.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "internal/platform/system/known_folders.h"
#include "internal/utils/folders.h"
#include "pkg/imageutils/base64.h"
#include "pkg/imageutils/instance_once.h"

namespace imageutils {
namespace {

// Creates `dir` and its parents with mode 0755; the bare cause on failure
// ("mkdir <path>: <reason>"), for the callers' own wrapping.
base::Status MakeDirs(const std::string& dir) {
  auto made = internal::utils::ensureDirExists(dir);
  if (made) return base::Ok();
  // An error that wraps nothing has no cause to unpack and is passed on whole below.
  if (const base::Error* cause = made.error().Cause()) return base::Fail(*cause);
  return base::Fail(made.error());
}

// imwrite reports an unknown extension or an unsupported depth by throwing.
bool WriteImage(const std::string& path, const cv::Mat& image) {
  try {
    return cv::imwrite(path, image);
  } catch (const std::exception&) {
    // OpenCV's reason is dropped here: a throw and a plain false from imwrite look the same to the
    // callers.
    return false;
  }
}

}  // namespace

base::Result<std::unique_ptr<ImageUtils>> ImageUtils::New(const std::string& folder, int interpolation_mode,
                                                          bool cleanup) {
  std::string dir = folder;
  if (dir.empty()) {
    auto tmp = platform::system::TempDir();
    if (!tmp) return base::Fail(base::Error::Wrap("failed to create directory: ", tmp.error()));
    dir = (std::filesystem::path(*tmp) / "brackwell" / "imageutils").string();
  }
  auto made = MakeDirs(dir);
  if (!made) return base::Fail(base::Error::Wrap("failed to create directory: ", made.error()));
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<ImageUtils>(new ImageUtils(std::move(dir), interpolation_mode, cleanup));
}

base::Result<ImageUtils*> GetInstance() {
  // The holder is a leaked pointer, so no destructor runs at exit while another thread may still
  // use the instance. The language makes its first initialisation thread-safe.
  static auto* once = new InstanceOnce<ImageUtils>();
  return once->Get([] { return ImageUtils::New("", 1, true); });
}

base::Status ImageUtils::ValidateMat(const cv::Mat* mat) const {
  if (mat == nullptr) return base::Fail("nil Mat provided");
  if (mat->empty()) return base::Fail("empty Mat provided");
  return base::Ok();
}

base::Result<cv::Mat> ImageUtils::BytesToMat(std::string_view bytes) const {
  if (bytes.empty()) return base::Fail("empty bytes provided");
  // A matrix header counts its columns in an int.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    return base::Fail(base::Error::Wrap("failed to decode bytes: ", base::Error("image data too large")));
  }
  cv::Mat decoded;
  try {
    // imdecode only reads the buffer; the header just cannot say so.
    const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    decoded = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
  } catch (const std::exception& e) {
    return base::Fail(base::Error::Wrap("failed to decode bytes: ", base::Error(e.what())));
  }
  // Data in no known format makes imdecode return an empty matrix instead of throwing, so this
  // test is needed besides the catch.
  if (decoded.empty()) return base::Fail("decoded image is empty");
  return decoded;
}

base::Result<cv::Mat> ImageUtils::Base64ToMat(std::string_view text) const {
  if (text.empty()) return base::Fail("empty base64 string provided");
  auto bytes = DecodeBase64(text);
  if (!bytes) return base::Fail(base::Error::Wrap("failed to decode base64 string: ", bytes.error()));
  // Text made only of line breaks passes the test for empty text, decodes to no bytes, and fails
  // here with "empty bytes provided".
  return BytesToMat(*bytes);
}

base::Result<cv::Mat> ImageUtils::CropImage(const cv::Mat& image, int64_t x, int64_t y, int64_t width,
                                            int64_t height) const {
  auto valid = ValidateMat(image);
  if (!valid) return base::Fail(valid.error());
  if (x < 0 || y < 0 || width <= 0 || height <= 0) {
    return base::Fail(base::Errorf("invalid crop dimensions: x={} y={} width={} height={}", x, y, width, height));
  }
  // Compared without adding, so that huge values cannot overflow past the test.
  if (width > image.cols || x > image.cols - width || height > image.rows || y > image.rows - height) {
    return base::Fail(
        base::Errorf("crop dimensions exceed image bounds: x={} y={} width={} height={}", x, y, width, height));
  }
  // The casts lose nothing: the tests above keep all four values within the image's int
  // dimensions. For 100 columns and width 10, x may be at most 100 - 10 = 90.
  return image(cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)));
}

base::Status ImageUtils::SaveMatToFile(const cv::Mat& image, const std::string& path) const {
  auto valid = ValidateMat(image);
  if (!valid) return base::Fail(base::Error::Wrap("invalid Mat: ", valid.error()));
  if (path.empty()) return base::Fail("empty path provided");
  // A bare file name has an empty parent path; no folder is made and the file lands in the working
  // directory.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (!dir.empty()) {
    auto made = MakeDirs(dir);
    if (!made) return base::Fail(base::Error::Wrap("failed to create directory: ", made.error()));
  }
  if (!WriteImage(path, image)) return base::Fail("failed to write image to file");
  return base::Ok();
}

base::Result<std::string> ImageUtils::SaveMatTemp(const cv::Mat& image) {
  auto valid = ValidateMat(image);
  if (!valid) return base::Fail(base::Error::Wrap("invalid Mat: ", valid.error()));

  // Held until the image is encoded, not just until the name is found, so concurrent saves on one
  // instance run one after another.
  std::lock_guard lock(mu_);
  // mkstemps replaces the X's inside this string and creates the file, which reserves the name.
  // Its argument 4 is the length of ".png", the ending imwrite needs to choose the encoder.
  std::string path = (std::filesystem::path(tempDir_) / "image-XXXXXX.png").string();
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    // Copied at once, because building the strings below may change errno.
    const int err = errno;
    const std::string pattern = (std::filesystem::path(tempDir_) / "image-*.png").string();
    return base::Fail(base::Error::Wrap("failed to create temporary file: ",
                                        base::Errorf("open {}: {}", pattern, std::generic_category().message(err))));
  }
  ::close(fd);
  if (!WriteImage(path, image)) {
    ::unlink(path.c_str());
    return base::Fail("failed to write image to file");
  }
  return path;
}

base::Status ImageUtils::Cleanup() {
  if (!cleanup_) return base::Ok();
  std::lock_guard lock(mu_);
  std::error_code ec;
  // A folder that is already gone is no error, so a second call succeeds. Nothing creates the
  // folder again, and a later SaveMatTemp fails.
  std::filesystem::remove_all(tempDir_, ec);
  if (ec) {
    return base::Fail(base::Error::Wrap("failed to cleanup temporary directory: ",
                                        base::Errorf("remove {}: {}", tempDir_, ec.message())));
  }
  return base::Ok();
}

}  // namespace imageutils
