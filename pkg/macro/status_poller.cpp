#include "pkg/macro/status_poller.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/format.h"

namespace macro {

DeviceMonitor::DeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback,
                             std::chrono::nanoseconds interval)
    : manager_(manager),
      callback_(std::move(callback)),
      interval_(interval),
      ctx_(base::Context::Background().WithCancel()),
      log_(manager->DiagnosticLog()) {}

std::shared_ptr<DeviceMonitor> NewDeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback,
                                                std::chrono::nanoseconds interval) {
  return std::make_shared<DeviceMonitor>(manager, std::move(callback), interval);
}

void DeviceMonitor::Start() {
  bool expected = false;
  if (!isRunning_.compare_exchange_strong(expected, true)) return;
  {
    std::lock_guard lock(taskMu_);
    taskRunning_ = true;
  }
  try {
    // The task holds the poller; once it has said it ended it touches
    // nothing but the poller itself.
    std::thread([self = shared_from_this()] {
      self->Run();
      self->TaskEnded();
    }).detach();
  } catch (const std::system_error& e) {
    TaskEnded();
    isRunning_.store(false);
    log_.Error("Failed to start device monitor task", {{"error", e.what()}});
  }
}

void DeviceMonitor::TaskEnded() {
  {
    std::lock_guard lock(taskMu_);
    taskRunning_ = false;
  }
  taskEnded_.notify_all();
}

void DeviceMonitor::Stop() {
  bool expected = true;
  if (!isRunning_.compare_exchange_strong(expected, false)) return;
  ctx_.Cancel();
}

bool DeviceMonitor::Join(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(taskMu_);
  return taskEnded_.wait_for(lock, timeout, [this] { return !taskRunning_; });
}

void DeviceMonitor::Join() {
  std::unique_lock lock(taskMu_);
  taskEnded_.wait(lock, [this] { return !taskRunning_; });
}

void DeviceMonitor::SetCallback(MonitoringCallback callback) {
  std::unique_lock lock(mu_);
  callback_ = std::move(callback);
}

DeviceStatusMap DeviceMonitor::collectDirtyDeviceStatus() {
  DeviceStatusMap result;
  for (uint32_t id : manager_->getDirtyDevices()) {
    std::shared_ptr<EmulatorDeviceInfo> record = manager_->lookup(id);
    if (!record) continue;
    EmulatorDeviceInfo::Updates updates = record->ConsumeUpdates();
    DeviceStatusInfo info;
    info.CurrentStatus = std::move(updates.Status);
    if (!updates.Logs.empty()) info.LatestLogs = std::move(updates.Logs);
    info.LastError = std::move(updates.LastError);
    info.MacroID = updates.MacroID;
    result[updates.GroupID].emplace(id, std::move(info));
  }
  return result;
}

void DeviceMonitor::Tick() {
  DeviceStatusMap collected = collectDirtyDeviceStatus();
  MonitoringCallback callback;
  {
    std::shared_lock lock(mu_);
    callback = callback_;
  }
  // No lock is held here, so the callback may call any manager operation.
  if (callback && !collected.empty()) callback(std::move(collected));
}

void DeviceMonitor::Run() {
  // Ticks fall at start + k * interval. Ticks that fall while a collection
  // or the callback runs are not queued: one pending tick starts the next
  // collection at once, the others are dropped.
  base::Clock::time_point next = base::Clock::now() + interval_;
  while (ctx_.WaitFor(next - base::Clock::now())) {
    try {
      Tick();
    } catch (const std::exception& e) {
      log_.Error("Device monitor tick failed", {{"panicValue", e.what()}});
    } catch (...) {
      log_.Error("Device monitor tick failed", {{"panicValue", "unknown exception"}});
    }
    next += interval_;
    const base::Clock::time_point now = base::Clock::now();
    if (next < now) next += ((now - next) / interval_) * interval_;
  }
}

void EmulatorDeviceManager::StartMonitoring(MonitoringCallback callback, std::chrono::nanoseconds interval) {
  if (interval <= std::chrono::nanoseconds::zero()) {
    log_.Warn(
        "Monitoring interval must be positive, using the default",
        {{"interval", base::FormatDuration(interval)}, {"default", base::FormatDuration(kDefaultMonitoringInterval)}});
    interval = kDefaultMonitoringInterval;
  }
  log_.Info("Starting device monitoring",
            {{"interval", base::FormatDuration(interval)}, {"hasCallback", static_cast<bool>(callback)}});
  {
    std::lock_guard lock(monitorMu_);
    RetireMonitorLocked();
    monitor_ = NewDeviceMonitor(this, std::move(callback), interval);
    monitor_->Start();
  }
  log_.Info("Device monitoring started");
}

void EmulatorDeviceManager::StopMonitoring() {
  log_.Info("Stopping device monitoring");
  std::lock_guard lock(monitorMu_);
  if (!monitor_) {
    log_.Debug("Stop monitoring request ignored - no active monitor");
    return;
  }
  RetireMonitorLocked();
  log_.Info("Device monitoring stopped");
}

void EmulatorDeviceManager::RetireMonitorLocked() {
  if (!monitor_) return;
  monitor_->Stop();
  // The ones whose task has ended need no join any more.
  std::erase_if(stoppedMonitors_, [](const auto& poller) { return poller->Join(std::chrono::nanoseconds::zero()); });
  stoppedMonitors_.push_back(std::move(monitor_));
  monitor_.reset();
}

bool EmulatorDeviceManager::JoinMonitors(std::chrono::nanoseconds timeout) {
  std::vector<std::shared_ptr<DeviceMonitor>> pollers;
  {
    std::lock_guard lock(monitorMu_);
    pollers = stoppedMonitors_;
    if (monitor_) pollers.push_back(monitor_);
  }
  // Outside monitorMu_: a last callback may call StartMonitoring.
  const base::Clock::time_point deadline = base::Clock::now() + timeout;
  for (const auto& poller : pollers) {
    const auto left = std::max<base::Clock::duration>(deadline - base::Clock::now(), base::Clock::duration::zero());
    if (!poller->Join(left)) return false;
  }
  std::lock_guard lock(monitorMu_);
  std::erase_if(stoppedMonitors_,
                [&](const auto& poller) { return std::find(pollers.begin(), pollers.end(), poller) != pollers.end(); });
  const bool current_joined = !monitor_ || std::find(pollers.begin(), pollers.end(), monitor_) != pollers.end();
  return stoppedMonitors_.empty() && current_joined;
}

}  // namespace macro
