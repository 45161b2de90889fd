// The inspector's four services, each one instance for the whole process,
// created once by InitServices from the launch configuration before the
// window opens.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "inspector/device_link.h"
#include "inspector/launch.h"
#include "inspector/ocr_service.h"
#include "inspector/port_scanner.h"
#include "inspector/upload_service.h"
#include "internal/utils/logger.h"

namespace inspector {

struct Services {
  std::unique_ptr<EmulatorPortScannerService> scanner;
  std::unique_ptr<EmulatorDeviceService> device_link;
  std::unique_ptr<ImageUploadService> uploader;
  std::unique_ptr<OCRService> ocr;
};

// The first failing check, in order: the five required entries, then the
// two program files.
base::Status validateConfig(const LaunchConfig& config);

struct ServiceOptions {
  internal::utils::Logger logger;              // the process-wide logger
  internal::utils::Logger device_link_logger;  // its own console lines
  DeviceLinkTimings timings;
  std::chrono::nanoseconds ocr_time_limit = kOcrTimeLimit;
  ProcessSource processes = SystemProcesses();
};

// Fills `services` in the fixed order (port scanner, device link, uploader,
// text recognition); a failure leaves the later ones absent.
base::Status InitServices(const LaunchConfig* config, Services& services, ServiceOptions options);

}  // namespace inspector
