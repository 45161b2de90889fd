// Resident memory of the engine's device-run manager as runs pile up: a
// hundred short runs one after another on one device identifier (one
// record is kept), then a hundred on different identifiers (a record each,
// with its final status and at most 100 run-log entries). The runs use the
// process's command registry on an in-process device, so that only the
// engine's own memory shows. Prints figures; asserts nothing.
#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "bench/bench_support.h"
#include "internal/utils/logger.h"
#include "pkg/macro/device_manager.h"
#include "pkg/types/device.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 100;
constexpr int kFirstPort = 7000;

using bench::QuietDevice;

class NoAssets : public macro::RunAssets {
 public:
  std::string GetAssetPath(const std::string& id) override { return id; }
  base::Result<cv::Mat> GetImage(const std::string&) override { return base::Fail("no images"); }
  base::Status DownloadAssets(const std::vector<macro::AssetDTO>&) override { return base::Ok(); }
  base::Status Close() override { return base::Ok(); }
};

// A tap, then a counting loop that writes a few hundred run-log entries,
// more than a record keeps.
std::string ShortMacro() {
  auto property = [](const std::string& name, const std::string& type, const std::string& source) {
    return fmt::format(R"({{"name": "{}", "type": "{}", "resolver_context": {}}})", name, type, source);
  };
  auto value = [](const std::string& json) { return fmt::format(R"({{"source_type": "static", "value": {}}})", json); };
  const std::string counter = R"({"source_type": "variable", "target_block_id": "", "property_path": "n"})";
  return fmt::format(
      R"({{"name": "bench", "target_device": "mobile", "commands": [
  {{"id": "tap", "type": "click", "name": "Tap", "properties": [{}, {}, {}]}},
  {{"id": "n", "type": "create_variable", "name": "Start", "properties": [{}, {}, {}]}},
  {{"id": "loop", "type": "label", "name": "loop", "properties": []}},
  {{"id": "inc", "type": "variable_operation", "name": "Count", "properties": [{}, {}, {}]}},
  {{"id": "say", "type": "log", "name": "Report", "properties": [{}, {}]}},
  {{"id": "again", "type": "jump_if", "name": "Check", "properties": [{}, {}, {}, {}]}}]}})",
      property("x", "number", value("4")), property("y", "number", value("4")), property("delay", "number", value("0")),
      property("variableName", "string", value("\"n\"")), property("variableType", "string", value("\"number\"")),
      property("initialValue", "number", value("0")), property("value", "number", value("1")),
      property("variable", "string", counter), property("operation", "string", value("\"add\"")),
      property("message", "string", value("\"count\"")), property("variable", "string", counter),
      property("leftOperand", "string", counter), property("operator", "string", value("\"<\"")),
      property("rightOperand", "number", value("8")), property("target_block_id", "string", value("\"loop\"")));
}

// VmRSS in KiB once the allocator has handed back what it can.
long ResidentKiB() {
  ::malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class Runner {
 public:
  Runner() {
    macro::EngineBackends backends;
    backends.logger = internal::utils::Logger();
    backends.get_adb_manager = []() -> base::Result<macro::ConnectEmulatorFn> {
      return macro::ConnectEmulatorFn(
          [](const base::Context&, uint16_t) -> base::Result<std::shared_ptr<types::Device>> {
            return std::shared_ptr<types::Device>(std::make_shared<QuietDevice>());
          });
    };
    backends.get_adb_path = []() -> base::Result<std::string> { return std::string("adb"); };
    backends.new_asset_downloader =
        [](std::shared_ptr<macro::QueuedLogBuffer>) -> base::Result<std::shared_ptr<macro::RunAssets>> {
      return std::shared_ptr<macro::RunAssets>(std::make_shared<NoAssets>());
    };
    macro::EmulatorDeviceManagerOptions options;
    options.backends = backends;
    options.logger = internal::utils::Logger();
    manager_ = std::make_unique<macro::EmulatorDeviceManager>(std::move(options));
  }

  // One run, waited for; false when it failed.
  bool Run(uint32_t id, uint32_t group) {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    macro::EmulatorDeviceConfig config{id, group, kFirstPort + static_cast<int64_t>(id % 1000), json_, 1, "mobile", -1,
                                       "", 1};
    auto started = manager_->StartEngineDevice(base::Context::Background(), config, [&](uint32_t, uint32_t) {
      std::lock_guard lock(mu);
      done = true;
      cv.notify_all();
    });
    if (!started) return false;
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done; });
    lock.unlock();
    (void)manager_->WaitForRuns(10s);
    auto last = manager_->GetLastError(id);
    return last && !*last;
  }

  size_t KeptEntries(uint32_t group) {
    size_t entries = 0;
    for (const auto& [g, devices] : manager_->GetGroupInfo(group)) {
      for (const auto& [id, info] : devices) entries += info.LatestLogs ? info.LatestLogs->size() : 0;
    }
    return entries;
  }

 private:
  const std::string json_ = ShortMacro();
  std::unique_ptr<macro::EmulatorDeviceManager> manager_;
};

}  // namespace

int main() {
  Runner runner;
  int failed = 0;
  // Warm-up: the registry, the command kinds and the allocator's pools.
  for (uint32_t id = 1; id <= 5; ++id) failed += !runner.Run(id, 1);
  const long warm = ResidentKiB();

  for (int i = 0; i < kRuns; ++i) failed += !runner.Run(100, 2);
  const long same = ResidentKiB();

  for (uint32_t id = 1000; id < 1000 + kRuns; ++id) failed += !runner.Run(id, 3);
  const long different = ResidentKiB();

  if (failed > 0) std::printf("%d runs failed\n", failed);
  std::printf("resident after warm-up: %ld KiB\n", warm);
  std::printf("resident after %d runs on one identifier: %ld KiB (%+ld KiB; %zu entries kept)\n", kRuns, same,
              same - warm, runner.KeptEntries(2));
  std::printf("resident after %d runs on different identifiers: %ld KiB (%+ld KiB; %zu entries kept)\n", kRuns,
              different, different - same, runner.KeptEntries(3));
  std::printf("resident per kept record: %s KiB\n",
              fmt::format("{:.1f}", static_cast<double>(different - same) / kRuns).c_str());
  return 0;
}
