#include "pkg/imageutils/tesseract/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "internal/platform/system/known_folders.h"
#include "pkg/imageutils/tesseract/files.h"
#include "pkg/imageutils/tesseract/ocr_error.h"
#include "pkg/imageutils/tesseract/program.h"

namespace imageutils::tesseract {
namespace {

base::Result<std::vector<uchar>> EncodePNG(const cv::Mat& image) {
  std::vector<uchar> png;
  try {
    if (!cv::imencode(".png", image, png)) return base::Fail("png: encode failed");
  } catch (const cv::Exception& e) {
    return base::Fail(base::Errorf("png: {}", e.err));
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("png: {}", e.what()));
  }
  return png;
}

}  // namespace

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

base::Result<TempDir> createTempDir() {
  auto root = platform::system::TempDir();
  if (!root) return base::Fail(base::Error::Wrap("failed to create temp directory: ", root.error()));
  thread_local std::mt19937_64 random{std::random_device{}()};
  // A name taken by another run is tried again with a new number.
  int err = 0;
  std::string path;
  for (int attempt = 0; attempt < 10000; attempt++) {
    path = fmt::format("{}/tesseract_{}", *root, random() % 10000000000ULL);
    if (::mkdir(path.c_str(), 0700) == 0) return TempDir(path);
    err = errno;
    if (err != EEXIST) break;
  }
  return base::Fail(
      base::Error::Wrap("failed to create temp directory: ", base::Errorf("mkdir {}: {}", path, std::strerror(err))));
}

base::Result<std::string> saveImage(const std::string& dir, const cv::Mat& image) {
  auto png = EncodePNG(image);
  if (!png) return base::Fail(png.error());
  std::string path = dir + "/input.png";
  auto written = WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!written) return base::Fail(written.error());
  return path;
}

bool needsConfigFile(const OCRConfig* options) {
  return options != nullptr && (!options->Variables.empty() || !options->WhiteList.empty());
}

std::vector<std::string> buildOptionArgs(const std::string& language, const OCRConfig* options,
                                         const std::string& config_path) {
  std::vector<std::string> args;
  if (!language.empty()) {
    args.push_back("-l");
    args.push_back(language);
  }
  if (options == nullptr) return args;
  if (options->OEM >= 0) {
    args.push_back("--oem");
    args.push_back(fmt::format("{}", options->OEM));
  }
  if (options->PSM >= 0) {
    args.push_back("--psm");
    args.push_back(fmt::format("{}", options->PSM));
  }
  args.insert(args.end(), options->Configs.begin(), options->Configs.end());
  if (needsConfigFile(options)) args.push_back(config_path);
  return args;
}

std::string configFileText(const OCRConfig& options) {
  std::string text;
  for (const auto& [name, value] : options.Variables) text += fmt::format("{} {}\n", name, value);
  if (!options.WhiteList.empty()) text += fmt::format("tessedit_char_whitelist {}\n", options.WhiteList);
  return text;
}

base::Result<std::string> runOCR(const base::Context& ctx, const cv::Mat& image, const std::string& language,
                                 const std::vector<std::string>& outputs, const OCRConfig* options) {
  auto dir = createTempDir();
  if (!dir) return base::Fail(dir.error());
  auto input = saveImage(dir->Path(), image);
  if (!input) return base::Fail(input.error());

  std::string config_path = *dir / "config";
  std::vector<std::string> args{*input};
  args.insert(args.end(), outputs.begin(), outputs.end());
  auto rest = buildOptionArgs(language, options, config_path);
  args.insert(args.end(), rest.begin(), rest.end());

  if (needsConfigFile(options)) {
    auto written = WriteWholeFile(config_path, configFileText(*options));
    if (!written) return base::Fail(base::Error::Wrap("failed to create config file: ", written.error()));
  }

  base::Command command = PrepareTesseract(ctx, args);
  command.SetStdout(base::ProcessStream::Capture()).SetStderr(base::ProcessStream::Capture());
  auto result = command.Run();
  if (!result) return base::Fail(result.error());
  if (!result->Success()) {
    OCRError failure{result->exit_code, result->error_output};
    // A run the context ended keeps the context's kind, so that a stopped
    // caller can tell its own cancellation from the program's failure.
    auto kind = result->context_err ? result->context_err->Kind() : base::ErrorKind::kOther;
    return base::Fail(failure.ToError(kind));
  }
  return std::move(result->output);
}

}  // namespace imageutils::tesseract
