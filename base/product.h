// The product's fixed names: what its programs, folders and files are called
// on disk. Every place that builds one of these paths takes the name from
// here.
#pragma once

#include <string_view>

namespace base::product {

// The workbench program, the one the user starts.
inline constexpr std::string_view kWorkbenchProgram = "brindlework";
// The inspector program, found beside the workbench's executable.
inline constexpr std::string_view kInspectorProgram = "Scoutlet";
// The data folder, under the machine-wide program-data folder: it holds the
// logs folder, the carried tools folder and the updater.
inline constexpr std::string_view kDataFolder = "Tallowmere";
// The data folder's folder of diagnostic log files.
inline constexpr std::string_view kLogsFolder = "logs";
// The engine's diagnostic log file, in the logs folder.
inline constexpr std::string_view kEngineLogFile = "brackwell.log";
// The workbench's diagnostic log file, in the logs folder.
inline constexpr std::string_view kWorkbenchLogFile = "app.log";
// The data folder's folder of carried tool trees ("platform-tools", "tesseract").
inline constexpr std::string_view kToolsFolder = "3rdparty";
// The asset cache, under the user's roaming application-data folder, and its
// folder of macro images (one file per asset, named by its decimal identifier).
inline constexpr std::string_view kAssetCacheFolder = "ostlefold";
inline constexpr std::string_view kAssetImagesFolder = "macro_images";

}  // namespace base::product
