/*
 * Finds the local ports on which known Android emulators listen. ScanPorts looks up processes by
 * name fragment, works out the emulator type from each name, and keeps the listening ports that
 * fit the type. It collects into a local map and swaps that in at the end, so GetPorts returns the
 * outcome of the last completed scan.
 */
#include "inspector/port_scanner.h"

#include <cctype>
#include <mutex>

#include "base/strings.h"

namespace inspector {
namespace {

namespace u = internal::utils;

// Fragments of the emulators' process names, lower case.
const std::vector<std::string> kScanFragments = {"hd-player", "ldvboxheadless", "noxvmhandle", "memuheadless",
                                                 "memuhyper"};
constexpr std::string_view kLoopback = "127.0.0.1";

}  // namespace

// The fragments here match those in kScanFragments. A new one must go into both, since ScanPorts
// searches by that list and drops a process whose type is unknown; PortFits needs a rule for a new
// type as well.
EmulatorType detectEmulatorType(const std::string& name) {
  const std::string lower = base::LowerAscii(name);
  if (lower.find("hd-player") != std::string::npos) return kBluestacks;
  if (lower.find("ldvboxheadless") != std::string::npos) return kLDPlayer;
  if (lower.find("noxvmhandle") != std::string::npos) return kNox;
  if (lower.find("memuheadless") != std::string::npos) return kMEmu;
  if (lower.find("memuhyper") != std::string::npos) return kMEmu;
  return kUnknown;
}

// Ranges include both ends. They overlap, as 5555 fits two types, so a port alone does not tell
// the emulator.
bool PortFits(const EmulatorType& type, uint32_t port) {
  if (type == kBluestacks) return port >= 5555 && port <= 8500;
  if (type == kLDPlayer) return port >= 5555 && port <= 65535;
  if (type == kNox) return port >= 62001 && port <= 63000;
  // For example 21503 and 21513 pass, while 21502 does not.
  if (type == kMEmu) return port < 30000 && port % 10 == 3;
  return false;
}

EmulatorPortScannerService::EmulatorPortScannerService(u::Logger logger, ProcessSource source)
    : logger_(std::move(logger)), source_(std::move(source)) {}

void EmulatorPortScannerService::SetContext(const base::Context& ctx) {
  std::unique_lock lock(mu_);
  ctx_ = ctx;
}

base::Result<std::vector<Process>> EmulatorPortScannerService::findProcessesByName(
    const std::vector<std::string>& fragments) const {
  auto found = platform::system::FindProcessesByName(source_, fragments);
  if (!found) return base::Fail(base::Error::Wrap("failed to list processes: ", found.error()));
  return found;
}

base::Result<std::vector<platform::system::TcpConnection>> EmulatorPortScannerService::getPortsByPID(pid_t pid) const {
  auto conns = source_.connections(pid);
  if (!conns)
    return base::Fail(base::Error::Wrap(fmt::format("failed to get connections for PID {}: ", pid), conns.error()));
  return conns;
}

base::Status EmulatorPortScannerService::ScanPorts() {
  auto processes = findProcessesByName(kScanFragments);
  // Returning here leaves the results of the previous scan in place.
  if (!processes) {
    logger_.Error("Failed to find emulator processes", {u::Err(processes.error())});
    return base::Fail(base::Error::Wrap("failed to find emulator processes: ", processes.error()));
  }
  std::map<uint32_t, EmulatorType> findings;
  for (const Process& p : *processes) {
    auto conns = getPortsByPID(p.pid);
    if (!conns) {
      logger_.Warn("Failed to read the ports of a process", {u::Err(conns.error()), {"pid", int64_t(p.pid)}});
      // A process may end between the listing and this query, so one failure costs only that
      // process, not the scan.
      continue;
    }
    auto name = source_.name(p.pid);
    if (!name) {
      logger_.Warn("Failed to read the name of a process", {u::Err(name.error()), {"pid", int64_t(p.pid)}});
      continue;
    }
    const EmulatorType type = detectEmulatorType(*name);
    if (type == kUnknown) continue;
    for (const auto& c : *conns) {
      if (c.state != "LISTEN") continue;
      if (c.local_address != kLoopback && c.local_address != "0.0.0.0") continue;
      if (!PortFits(type, c.local_port)) continue;
      // Keyed by port, so a port found twice gives one entry and the later type stays.
      findings[c.local_port] = type;
    }
  }
  // Taken before the move, after which the content of findings is unspecified.
  const size_t count = findings.size();
  {
    // Locked only for the swap: readers are not held up by the slow process queries and never see
    // a half-filled map.
    std::unique_lock lock(mu_);
    results_ = std::move(findings);
  }
  logger_.Info("Emulator port scan finished", {{"count", int64_t(count)}});
  return base::Ok();
}

std::map<uint32_t, EmulatorType> EmulatorPortScannerService::GetPorts() const {
  std::shared_lock lock(mu_);
  // The copy is made while the lock is still held, so the caller can use it freely during a later
  // scan.
  return results_;
}

}  // namespace inspector
