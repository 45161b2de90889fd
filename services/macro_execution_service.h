// `MacroExecutionService`: runs macro documents on one emulator, one desktop
// display or every device of a group through the engine's device-run
// manager, retries a failed start once, and forwards the engine's status
// reports to the UI as "macro:status-update" every second.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"
#include "pkg/macro/device_manager.h"
#include "pkg/types/monitor.h"

namespace services {

struct ExecutionServiceConfig {
  int MaxRetries = 1;
  std::chrono::milliseconds RetryDelay{5000};
  std::chrono::milliseconds MonitoringInterval{1000};
  std::chrono::milliseconds ShutdownTimeout{30000};
  std::chrono::milliseconds DeviceStartDelay{500};
  std::chrono::milliseconds StopPollInterval{100};
};

// The engine's device-run manager as this service uses it; the process's one
// manager by default, a script in tests.
class DeviceRunner {
 public:
  virtual ~DeviceRunner() = default;
  virtual base::Status StartEngineDevice(const base::Context& ctx, const macro::EmulatorDeviceConfig& config,
                                         macro::OnStoppedCallback on_stopped) = 0;
  virtual base::Status StopEngineDevice(uint32_t device_id) = 0;
  virtual base::Result<macro::DeviceStatus> GetDeviceStatus(uint32_t device_id) = 0;
  virtual bool IsDeviceRunning(uint32_t device_id) = 0;
  virtual int CountRunningDevices() = 0;
  virtual base::Result<int> CountRunningDevicesInGroup(uint32_t group_id) = 0;
  virtual macro::DeviceStatusMap GetGroupInfo(uint32_t group_id) = 0;
  virtual void ClearDeviceLogs(uint32_t device_id) = 0;
  virtual void StartMonitoring(macro::MonitoringCallback callback, std::chrono::nanoseconds interval) = 0;
  virtual void StopMonitoring() = 0;
};
std::shared_ptr<DeviceRunner> ProcessDeviceRunner();

// What a group start needs to know of a stored group.
struct GroupDevice {
  uint32_t ID = 0;
  std::string Name;
  int64_t Port = 0;
  std::optional<uint32_t> MacroID;  // null or 0: no macro assigned
  int64_t RunCount = 0;
};
struct GroupForRun {
  std::vector<GroupDevice> Devices;
};

struct ExecutionDependencies {
  std::shared_ptr<DeviceRunner> runner;  // default: the process's manager
  // `GetEmulatorGroup` of the device group service (the group id in decimal).
  std::function<base::Result<GroupForRun>(const std::string& group_id)> get_group;
  // `GetTranslatedMacro` of the macro editor service.
  std::function<base::Result<webview::Json>(uint32_t macro_id)> get_translated_macro;
  std::function<std::vector<types::Monitor>()> list_monitors;
  std::function<base::Status(int index, std::chrono::nanoseconds duration)> identify_monitor;
};

// A status map of the engine as the UI receives it: group id → device id
// (both decimal texts) → {"status", "logs", "macroId", "error"}.
webview::Json StatusMapToJson(const macro::DeviceStatusMap& map);

class MacroExecutionService {
 public:
  MacroExecutionService(internal::utils::Logger logger, ExecutionDependencies deps, ExecutionServiceConfig config = {});
  ~MacroExecutionService();
  MacroExecutionService(const MacroExecutionService&) = delete;
  MacroExecutionService& operator=(const MacroExecutionService&) = delete;

  void SetContext(webview::UiContext* context);
  webview::UiContext* Context() const { return ui_.load(); }

  base::Status StartDesktopDevice(const std::string& macro_json, uint32_t macro_id, int display_index);
  base::Status StartEmulatorDevice(uint32_t device_id, uint32_t group_id, int64_t port, const std::string& macro_json,
                                   uint32_t macro_id, int64_t run_count, bool test_mode);
  base::Status StartDevice(uint32_t device_id, uint32_t group_id, int64_t port, const std::string& macro_json,
                           uint32_t macro_id, const std::string& device_kind, int display_index, int64_t run_count);
  base::Status StopDevice(uint32_t device_id);
  base::Status StartAllDevicesInGroup(uint32_t group_id);
  base::Status StopAllDevicesInGroup(uint32_t group_id);
  webview::Json GetCurrentGroupStatus(uint32_t group_id);
  bool IsDeviceRunning(uint32_t device_id);
  int CountRunningDevices();
  int CountRunningDevicesInGroup(uint32_t group_id);
  void ClearDeviceLogs(uint32_t device_id);
  std::vector<types::Monitor> ListAvailableDesktopScreens();
  base::Status IdentifyDesktopScreen(int index, int64_t milliseconds);
  base::Status Shutdown();

 private:
  base::Status doStartDevice(const macro::EmulatorDeviceConfig& config);
  void startMonitoring();
  void stopMonitoring();
  void onDeviceStatusUpdate(const macro::DeviceStatusMap& map);
  void recordDeviceError(uint32_t device_id, const base::Error& error);
  void emitDeviceEvent(uint32_t device_id, const std::string& type, const std::string& message);
  void emitBulkProgress(const std::string& operation, double progress, const std::string& message, uint32_t device_id,
                        uint32_t group_id);
  void emitBulkError(const std::string& operation, const std::string& message, uint32_t device_id, uint32_t group_id);
  void Emit(std::string_view name, webview::Json payload);
  base::Context ServiceContext() const;

  internal::utils::Logger logger_;
  ExecutionDependencies deps_;
  ExecutionServiceConfig config_;
  std::atomic<webview::UiContext*> ui_{nullptr};
  mutable std::mutex ctx_mu_;
  base::Context ctx_ = base::Context::Background().WithCancel();
  bool is_running_ = true;
  std::shared_mutex service_mutex_;
  bool is_monitoring_ = false;
  std::mutex monitor_mutex_;
  std::shared_mutex device_mutex_;
  std::shared_mutex start_stop_all_mutex_;
};

}  // namespace services
