#include "services/emulator_port_scanner_service.h"

#include <cctype>
#include <mutex>

#include "base/strings.h"

namespace services {
namespace {

namespace u = internal::utils;

const std::vector<std::string> kPatterns = {"hd-player", "ldvboxheadless", "noxvmhandle", "memuheadless", "memuhyper"};

bool Has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

}  // namespace

EmulatorType ClassifyPort(const std::string& name, uint32_t port) {
  if (Has(name, "hd-player") && port >= 5555 && port <= 8500) return "Bluestacks";
  if (Has(name, "ldvboxheadless")) return "LD Player";
  if (Has(name, "noxvmhandle") && port >= 62001 && port <= 63000) return "NOX";
  if ((Has(name, "memuheadless") || Has(name, "memuhyper")) && port % 10 == 3 && port < 30000) return "MEmu";
  return "";
}

EmulatorPortScannerService::EmulatorPortScannerService(u::Logger logger, platform::system::ProcessSource source)
    : logger_(std::move(logger)), source_(std::move(source)) {}

base::Result<std::vector<platform::system::Process>> EmulatorPortScannerService::findProcessesByName(
    const std::vector<std::string>& patterns) const {
  auto found = platform::system::FindProcessesByName(source_, patterns);
  if (!found) return base::Fail(base::Error::Wrap("error getting processes: ", found.error()));
  return found;
}

base::Result<std::vector<platform::system::TcpConnection>> EmulatorPortScannerService::getPortsByPID(pid_t pid) const {
  auto conns = source_.connections(pid);
  if (!conns)
    return base::Fail(base::Error::Wrap(fmt::format("error getting connections for PID {}: ", pid), conns.error()));
  return conns;
}

base::Status EmulatorPortScannerService::ScanPorts() {
  auto processes = findProcessesByName(kPatterns);
  if (!processes) {
    logger_.Error("Error finding processes", {u::Err(processes.error())});
    return base::Fail(processes.error());
  }
  auto findings = std::make_shared<std::map<uint32_t, EmulatorType>>();
  for (const auto& p : *processes) {
    auto conns = getPortsByPID(p.pid);
    if (!conns) {
      logger_.Warn("Error getting ports for process", {u::Err(conns.error()), {"pid", int64_t(p.pid)}});
      continue;
    }
    auto name = source_.name(p.pid);
    if (!name) continue;
    const std::string lower = base::LowerAscii(*name);
    for (const auto& c : *conns) {
      // Whatever the socket's state; IPv6 addresses never qualify.
      if (c.local_address != "127.0.0.1" && c.local_address != "0.0.0.0") continue;
      EmulatorType type = ClassifyPort(lower, c.local_port);
      if (!type.empty()) (*findings)[c.local_port] = std::move(type);
    }
  }
  std::unique_lock lock(mu_);
  results_ = std::move(findings);
  return base::Ok();
}

std::map<uint32_t, EmulatorType> EmulatorPortScannerService::GetPorts() const {
  std::shared_ptr<const std::map<uint32_t, EmulatorType>> results;
  {
    std::shared_lock lock(mu_);
    results = results_;
  }
  return *results;
}

}  // namespace services
