#include "inspector/services.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace inspector {

base::Status validateConfig(const LaunchConfig& c) {
  if (c.AdbPath.empty()) return base::Fail("adb-path is missing from the launch configuration");
  if (c.TesseractPath.empty()) return base::Fail("tesseract_path is missing from the launch configuration");
  if (c.BaseURL.empty()) return base::Fail("base-url is missing from the launch configuration");
  if (c.CognitoDomain.empty()) return base::Fail("cognito-domain is missing from the launch configuration");
  if (c.CognitoClientID.empty()) return base::Fail("cognito-client-id is missing from the launch configuration");
  struct stat st{};
  if (::stat(c.AdbPath.c_str(), &st) != 0 && errno == ENOENT) {
    return base::Fail(fmt::format("ADB program not found at {}", c.AdbPath));
  }
  if (::stat(c.TesseractPath.c_str(), &st) != 0 && errno == ENOENT) {
    return base::Fail(fmt::format("OCR program not found at {}", c.TesseractPath));
  }
  return base::Ok();
}

base::Status InitServices(const LaunchConfig* config, Services& services, ServiceOptions options) {
  if (config == nullptr) return base::Fail("no launch configuration");
  if (auto st = validateConfig(*config); !st) {
    return base::Fail(base::Error::Wrap("invalid launch configuration: ", st.error()));
  }
  services.scanner = std::make_unique<EmulatorPortScannerService>(options.logger, std::move(options.processes));

  auto link = EmulatorDeviceService::New(config->AdbPath, options.device_link_logger, options.timings);
  if (!link) return base::Fail(base::Error::Wrap("failed to set up the emulator device link: ", link.error()));
  services.device_link = std::move(*link);
  services.device_link->Logger().Info("Emulator device service initialized");

  UploadOptions upload;
  upload.access_token = config->AccessToken;
  upload.refresh_token = config->RefreshToken;
  upload.cognito_domain = config->CognitoDomain;
  upload.cognito_client_id = config->CognitoClientID;
  upload.base_url = config->BaseURL;
  services.uploader = std::make_unique<ImageUploadService>(std::move(upload), options.logger);

  auto ocr = OCRService::New(config->TesseractPath, options.logger, options.ocr_time_limit);
  if (!ocr) return base::Fail(base::Error::Wrap("failed to set up text recognition: ", ocr.error()));
  services.ocr = std::move(*ocr);
  options.logger.Info("OCR service initialized", {{"tesseractPath", config->TesseractPath}});

  options.device_link_logger.Info("All services initialized");
  return base::Ok();
}

}  // namespace inspector
