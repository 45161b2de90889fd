// The display picker's two operations: the list of displays, and an
// overlay that covers one display for a while so the user sees which
// screen an index stands for.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/desktop/x11/overlay.h"
#include "pkg/types/monitor.h"

namespace platform::desktop {

// Every display in index order, "Monitor %d - %d x %d" each; an empty list
// when none is found. Calls are serialised.
std::vector<types::Monitor> ListMonitors();

struct IdentifyTimings {
  // The wait for events of the overlay's pump when none is waiting.
  std::chrono::milliseconds pump_pause{5};
  // After the overlay is told to stop, before returning.
  std::chrono::milliseconds settle{250};
};

// Covers display `index` with a half-transparent window on top titled
// "Display <index + 1>" for `duration`, removes it, and writes
// "Identified monitor <index>" on standard output. Fails with "invalid
// monitor index: %d" or "failed to create overlay: %w". Reads the
// display's bounds by index and leaves the input layer's selected display
// alone, so a desktop run meanwhile keeps working on its own display.
base::Status IdentifyMonitorWindows(int index, std::chrono::nanoseconds duration, IdentifyTimings timings = {});

// An overlay with the window class registered for it.
struct Overlay {
  std::unique_ptr<x11::OverlayWindow> window;
  std::string class_name;
};

// Registers the class "ScreenIdentifier_<number>_<nanoseconds since 1970>"
// and creates the overlay over the rectangle on the calling thread:
// "failed to register window class: %v", "failed to create window: %v",
// "failed to set window transparency: %v".
base::Result<Overlay> CreateOverlayWindows(int x, int y, int width, int height, int number);

}  // namespace platform::desktop
