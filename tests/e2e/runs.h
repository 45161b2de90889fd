// One device run of the process's manager on a fake emulator of its own,
// with a device identifier of its own and the monitor's reports for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "pkg/macro/device_manager.h"
#include "pkg/types/value.h"
#include "tests/e2e/world.h"
#include "tests/fakes/fake_emulator.h"

namespace e2e {

// The on-stopped callback's report, shared with the run's task (which may
// call it after the test has moved on).
class StopSignal {
 public:
  void Set(uint32_t deviceID, uint32_t port);
  bool Wait(std::chrono::milliseconds timeout) const;
  uint32_t Port() const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable set_;
  bool called_ = false;
  uint32_t port_ = 0;
};

class EmulatorRun {
 public:
  // A fresh fake emulator showing `screen`; `group` is the run's group.
  explicit EmulatorRun(types::Bytes screen, uint32_t group = 4);
  // Waits for a started run to end, so that no run outlives its test.
  ~EmulatorRun();
  EmulatorRun(const EmulatorRun&) = delete;
  EmulatorRun& operator=(const EmulatorRun&) = delete;

  base::Status Start(const std::string& document, int64_t runCount = 1);
  // The on-stopped callback, then the monitor's report of `final_status`:
  // "stopped" after a completed or stopped run, "error" after a failed one.
  bool WaitEnd(const std::string& final_status, std::chrono::milliseconds timeout = 120s);
  // Until the monitor has shown the run "running" and the emulator has
  // recorded `commands` commands.
  bool WaitRunning(size_t commands = 0, std::chrono::milliseconds timeout = 60s);

  // The emulator's command lines that start with "input ", in order.
  std::vector<std::string> Inputs() const;
  base::OptionalError LastError() const;

  const uint32_t id;
  const uint32_t group;
  std::unique_ptr<fakes::FakeEmulator> emulator;
  std::shared_ptr<DeviceWatch> watch;
  std::shared_ptr<StopSignal> stopped = std::make_shared<StopSignal>();

 private:
  bool started_ = false;
};

// The screen of the realistic macro: the text screen ("Gold 25" in its last
// row) with the button template drawn with its top left at
// (kButtonAtX, kButtonAtY).
types::Bytes TextScreenWithButton();
inline constexpr int kButtonAtX = 360;
inline constexpr int kButtonAtY = 300;

// The realistic macro, for TextScreenWithButton: a screenshot, a template
// search that taps the button, OCR of "Gold 25" with a branch on the number
// (each capturing the screen itself), then a counting loop that taps, logs
// "count - N" (USER) and pauses twice each time round. Each command writes
// some 15 log entries at once; the pauses between every few commands keep a
// run well under the log's 100 entries per monitor interval.
std::string RealisticMacro(int loops);
// The emulator's command log after a completed run of it.
std::vector<std::string> RealisticCommands(int loops);

// Once per process, one completed run of the realistic macro: the tools are
// written out, the ADB server started, the template cached and every
// process-wide part set up, so that what the process holds afterwards is
// its baseline.
void WarmUp();

}  // namespace e2e
