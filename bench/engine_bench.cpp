// Figures for the engine's device runs: 100 concurrent mobile runs of a
// macro of cheap commands on fake devices (commands per second per run, the
// status poller's share of the process's CPU time), and the interpreter's
// overhead per command against calling the same command objects directly.
// Prints figures; asserts nothing.
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/context.h"
#include "bench/bench_support.h"
#include "internal/engine/processor.h"
#include "internal/registry/registry.h"
#include "pkg/macro/device_manager.h"
#include "pkg/macro/status_poller.h"
#include "pkg/types/command.h"
#include "pkg/types/device.h"
#include "pkg/types/execution_result.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100;
constexpr int kCommandsPerProgram = 50;
constexpr int kRunCount = 200;  // program repetitions per run
constexpr int kFirstPort = 7000;
constexpr int kDirectCommands = 1000;
constexpr int kDirectRounds = 20;

// Counts its taps.
class BenchDevice : public bench::QuietDevice {
 public:
  base::Status Tap(const base::Context&, int64_t, int64_t) override {
    taps.fetch_add(1, std::memory_order_relaxed);
    return base::Ok();
  }
  std::atomic<int64_t> taps{0};
};

// A tap and nothing else.
class CheapCommand : public types::Command {
 public:
  explicit CheapCommand(std::string id) : id_(std::move(id)) {}
  base::Status Cleanup(const types::ExecutionContext&) override { return base::Ok(); }
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override {
    if (auto st = ctx.Device->Tap(ctx, 10, 20); !st) return types::NewExecutionResult(types::WithError(st.error()));
    return types::NewExecutionResult();
  }
  std::shared_ptr<const types::ErrorConfig> GetErrorConfig() const override { return nullptr; }
  base::Result<types::InputArgumentMap> GetInputArguments(const types::ExecutionContext&) override {
    return types::InputArgumentMap{};
  }
  std::string ID() const override { return id_; }
  types::PropertyMap Properties() const override { return {}; }
  types::CommandType Type() const override { return "cheap"; }
  base::Status Validate(const types::ExecutionContext&) override { return base::Ok(); }

 private:
  std::string id_;
};

class NoAssets : public macro::RunAssets {
 public:
  std::string GetAssetPath(const std::string& id) override { return id; }
  base::Result<cv::Mat> GetImage(const std::string&) override { return base::Fail("no images"); }
  base::Status DownloadAssets(const std::vector<macro::AssetDTO>&) override { return base::Ok(); }
  base::Status Close() override { return base::Ok(); }
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string CheapMacro() {
  nlohmann::json commands = nlohmann::json::array();
  for (int i = 0; i < kCommandsPerProgram; ++i) {
    commands.push_back(
        {{"id", fmt::format("c{}", i)}, {"type", "cheap"}, {"name", "tap"}, {"properties", nlohmann::json::array()}});
  }
  return nlohmann::json{{"name", "bench"}, {"target_device", "mobile"}, {"commands", commands}}.dump();
}

void ConcurrentRuns(registry::Registry& reg, std::chrono::nanoseconds interval) {
  macro::EngineBackends backends;
  backends.registry = &reg;
  backends.logger = internal::utils::Logger();
  backends.get_adb_manager = []() -> base::Result<macro::ConnectEmulatorFn> {
    return macro::ConnectEmulatorFn([](const base::Context&, uint16_t) -> base::Result<std::shared_ptr<types::Device>> {
      return std::shared_ptr<types::Device>(std::make_shared<BenchDevice>());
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
  macro::EmulatorDeviceManager manager(std::move(options));

  std::atomic<double> monitor_cpu{0};
  std::atomic<int64_t> delivered_entries{0};
  manager.StartMonitoring(
      [&](macro::DeviceStatusMap map) {
        for (const auto& [group, devices] : map) {
          for (const auto& [id, info] : devices) {
            if (info.LatestLogs) delivered_entries.fetch_add(static_cast<int64_t>(info.LatestLogs->size()));
          }
        }
        monitor_cpu.store(ThreadCpuSeconds());
      },
      interval);

  const std::string json = CheapMacro();
  std::mutex mu;
  std::vector<Clock::time_point> ended(kRuns);
  std::vector<Clock::time_point> started(kRuns);
  const double cpu_before = ProcessCpuSeconds();
  const Clock::time_point wall_before = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    macro::EmulatorDeviceConfig config{
        static_cast<uint32_t>(i + 1), 1, kFirstPort + i, json, 1, "mobile", -1, "", kRunCount};
    started[i] = Clock::now();
    auto st = manager.StartEngineDevice(base::Context::Background(), config, [&, i](uint32_t, uint32_t) {
      std::lock_guard lock(mu);
      ended[i] = Clock::now();
    });
    if (!st) std::printf("start %d failed: %s\n", i, st.error().What().c_str());
  }
  (void)manager.WaitForRuns(10min);
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  // One more interval, so that the last news is delivered.
  std::this_thread::sleep_for(interval * 2);
  manager.StopMonitoring();
  const double cpu = ProcessCpuSeconds() - cpu_before;

  std::vector<double> rates;
  const double commands = static_cast<double>(kCommandsPerProgram) * kRunCount;
  for (int i = 0; i < kRuns; ++i)
    rates.push_back(commands / std::chrono::duration<double>(ended[i] - started[i]).count());
  std::sort(rates.begin(), rates.end());
  const double mean = std::accumulate(rates.begin(), rates.end(), 0.0) / static_cast<double>(rates.size());
  fmt::print("{} concurrent mobile runs, {} commands each, monitor every {} ms: {:.2f} s wall\n", kRuns,
             static_cast<int64_t>(commands), std::chrono::duration_cast<std::chrono::milliseconds>(interval).count(),
             wall);
  fmt::print("  commands/s per run: mean {:.0f}, min {:.0f}, median {:.0f}, max {:.0f}\n", mean, rates.front(),
             rates[rates.size() / 2], rates.back());
  fmt::print("  monitor CPU: {:.4f} s of {:.2f} s process CPU = {:.3f}% ({} entries delivered)\n", monitor_cpu.load(),
             cpu, cpu > 0 ? 100.0 * monitor_cpu.load() / cpu : 0.0, delivered_entries.load());
}

void InterpreterOverhead() {
  auto device = std::make_shared<BenchDevice>();
  auto logger = macro::NewQueuedLogBuffer(macro::kDeviceLogLimit);
  types::CommandList commands;
  for (int i = 0; i < kDirectCommands; ++i) commands.push_back(std::make_shared<CheapCommand>(fmt::format("c{}", i)));

  auto processor =
      engine::Processor::NewProcessor(device, logger, std::make_shared<NoAssets>(), internal::utils::Logger());
  const base::Context ctx = base::Context::Background();
  const Clock::time_point t0 = Clock::now();
  for (int r = 0; r < kDirectRounds; ++r) {
    if (auto st = processor->Execute(ctx, commands); !st)
      std::printf("interpreter failed: %s\n", st.error().What().c_str());
  }
  const double interpreted = std::chrono::duration<double>(Clock::now() - t0).count();

  types::ExecutionContext exec(ctx);
  exec.Device = device;
  exec.Logger = logger;
  const Clock::time_point t1 = Clock::now();
  for (int r = 0; r < kDirectRounds; ++r) {
    for (const auto& command : commands) {
      (void)command->Validate(exec);
      types::ExecutionResult result = command->Execute(exec);
      if (!result.Success) std::printf("direct call failed\n");
      (void)command->Cleanup(exec);
    }
  }
  const double direct = std::chrono::duration<double>(Clock::now() - t1).count();
  const double n = static_cast<double>(kDirectCommands) * kDirectRounds;
  fmt::print("interpreter: {:.2f} us/command, direct calls: {:.3f} us/command, ratio {:.1f}x\n", 1e6 * interpreted / n,
             1e6 * direct / n, direct > 0 ? interpreted / direct : 0.0);
}

}  // namespace

int main() {
  registry::Registry reg;
  (void)reg.Register("cheap",
                     [](const std::string& id, const std::string&, const core::RawProperties&, types::ErrorConfig,
                        const core::RawInputValues&) -> base::Result<std::shared_ptr<types::Command>> {
                       return std::shared_ptr<types::Command>(std::make_shared<CheapCommand>(id));
                     });
  ConcurrentRuns(reg, macro::kDefaultMonitoringInterval);
  ConcurrentRuns(reg, 10ms);
  InterpreterOverhead();
  return 0;
}
