#include "tools/tools.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "internal/utils/engine_logger.h"
#include "internal/utils/folders.h"

namespace tools {

namespace {

using internal::utils::Err;

// The platform the carried programs are built for, as the log fields name it.
constexpr char kOS[] = "linux";

ToolDirFunc DefaultToolDir() {
  return [](std::string_view tool) { return internal::utils::getThirdPartySubDir(tool); };
}

TesseractTools& ProcessTesseractTools() {
  static auto* tools = new TesseractTools(BuiltInTrees(), DefaultToolDir());
  return *tools;
}

}  // namespace

base::Result<std::string> PlatformTools::GetADBPath() {
  logger_.Debug("Getting ADB executable path");
  const auto& dir = once_.Get([this]() -> base::Result<std::string> {
    logger_.Info("Initializing platform tools");
    auto extracted = extractPlatformTools(fs_, tool_dir_, logger_);
    if (!extracted) {
      logger_.Error("Failed to extract platform tools", {Err(extracted.error())});
      return extracted;
    }
    logger_.Info("Platform tools initialized successfully", {{"toolsDir", *extracted}});
    return extracted;
  });
  if (!dir) {
    logger_.Error("Failed to initialize platform tools", {Err(dir.error())});
    return base::Fail(dir.error());
  }
  std::string path = fmt::format("{}/{}", *dir, kADBProgram);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    base::Error cause = base::Errorf("stat {}: {}", path, std::strerror(errno));
    logger_.Error("ADB executable not found at expected path", {{"path", path}, {"os", kOS}, Err(cause)});
    return base::Fail(base::Error::Wrap("ADB executable not found: ", cause));
  }
  logger_.Info("Found ADB executable", {{"path", path}, {"os", kOS}});
  return path;
}

base::Result<std::string> TesseractTools::Initialize() {
  return once_.Get([this]() -> base::Result<std::string> {
    auto dir = extractTesseractFiles(fs_, tool_dir_, out_);
    if (!dir) return dir;
    // Every program started later (the OCR program, the inspector) inherits it.
    ::setenv(kTessdataPrefixVariable, fmt::format("{}/tessdata", *dir).c_str(), 1);
    return dir;
  });
}

base::Result<std::string> TesseractTools::GetExecutablePath() {
  auto dir = Initialize();
  if (!dir) return base::Fail(base::Error::Wrap("failed to initialize tesseract: ", dir.error()));
  return fmt::format("{}/{}", *dir, kTesseractProgram);
}

base::Result<std::string> GetADBPath() {
  static auto* tools =
      new PlatformTools(BuiltInTrees(), DefaultToolDir(), internal::utils::GetLogger().With("module", "adb_embed"));
  return tools->GetADBPath();
}

base::Result<std::string> GetExecutablePath() { return ProcessTesseractTools().GetExecutablePath(); }

base::Result<std::string> InitializeTesseract() { return ProcessTesseractTools().Initialize(); }

}  // namespace tools
