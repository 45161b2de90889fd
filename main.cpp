// brindlework. Until the workbench window exists, the program starts the
// engine's diagnostic logger, records the start-up and the build, says where
// the engine log is, and exits.
#include <cstdio>
#include <string>

#include "internal/utils/build_info.h"
#include "internal/utils/engine_logger.h"
#include "internal/utils/folders.h"

int main() {
  namespace utils = internal::utils;
  const utils::Logger& log = utils::GetLogger();
  log.Info("brindlework starting", {{"version", std::string(utils::ProgramVersion())},
                                     {"vcs.time", std::string(utils::BuildTime())},
                                     {"vcs.modified", utils::BuildModified()}});

  auto logs = utils::getSubDir("logs");
  if (!logs) {
    std::fprintf(stderr, "brindlework: no logs folder (%s); the engine logs to the console only\n",
                 logs.error().What().c_str());
    return 0;
  }
  std::printf("brindlework %s: engine log at %s/brackwell.log (the workbench window is not built yet)\n",
              std::string(utils::ProgramVersion()).c_str(), logs->c_str());
  return 0;
}
