// The inspector's emulator port scan: emulator processes by name, each
// classified as a family, and those of its listening TCP ports on
// 127.0.0.1 or 0.0.0.0 that fit the family's port rule.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/system/process_source.h"
#include "internal/utils/logger.h"

namespace inspector {

using EmulatorType = std::string;
inline constexpr char kBluestacks[] = "Bluestacks";
inline constexpr char kLDPlayer[] = "LD Player";
inline constexpr char kNox[] = "NOX";
inline constexpr char kMEmu[] = "MEmu";
inline constexpr char kUnknown[] = "Unknown";

using platform::system::Process;
using platform::system::ProcessSource;
using platform::system::SystemProcesses;

EmulatorType detectEmulatorType(const std::string& name);
// Whether `port` fits the port rule of `type`.
bool PortFits(const EmulatorType& type, uint32_t port);

class EmulatorPortScannerService {
 public:
  explicit EmulatorPortScannerService(internal::utils::Logger logger, ProcessSource source = SystemProcesses());

  void SetContext(const base::Context& ctx);
  base::Status ScanPorts();
  std::map<uint32_t, EmulatorType> GetPorts() const;

  base::Result<std::vector<Process>> findProcessesByName(const std::vector<std::string>& fragments) const;
  base::Result<std::vector<platform::system::TcpConnection>> getPortsByPID(pid_t pid) const;

 private:
  internal::utils::Logger logger_;
  ProcessSource source_;
  mutable std::shared_mutex mu_;
  base::Context ctx_ = base::Context::Background();
  std::map<uint32_t, EmulatorType> results_;
};

}  // namespace inspector
