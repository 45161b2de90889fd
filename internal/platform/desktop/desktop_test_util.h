// Shared pieces of the desktop tests: quick platform timings, programs
// named for the test process, and the recorder window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/process.h"
#include "internal/platform/desktop/linux_platform.h"
#include "tests/x11/probe.h"
#include "tests/x11/programs.h"

namespace platform::desktop::testing {

inline PlatformTimings QuickTimings() {
  PlatformTimings t;
  t.state_wait = std::chrono::milliseconds(300);
  t.front_wait = std::chrono::seconds(2);
  t.search_pause = std::chrono::milliseconds(20);
  t.settle_pause = std::chrono::milliseconds(100);
  return t;
}

// A program name that no other test process uses.
inline std::string UniqueName(const std::string& stem) { return stem + "_" + std::to_string(::getpid()); }

// Lines of a program's log, once `line` is among them.
inline bool WaitForLogLine(const std::string& log, const std::string& line,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return x11test::WaitUntil(
      [&] {
        for (const auto& l : x11test::ReadLog(log)) {
          if (l.rfind(line, 0) == 0) return true;
        }
        return false;
      },
      limit);
}

// The test program as an unmanaged window over the whole desktop that
// holds the keyboard focus: it records every pointer and key event.
class Recorder {
 public:
  static std::unique_ptr<Recorder> Start(const std::string& name) {
    std::unique_ptr<Recorder> r(new Recorder());
    r->log_ = x11test::NewLogPath(name);
    r->program_ = std::make_unique<base::Command>(
        x11test::TestWindowPath(), std::vector<std::string>{"--geometry", "2560x1024+0+0", "--log", r->log_});
    if (!r->program_->Start()) return nullptr;
    if (!WaitForLogLine(r->log_, "ready ")) return nullptr;
    return r;
  }
  const std::string& log() const { return log_; }

 private:
  Recorder() = default;
  std::string log_;
  std::unique_ptr<base::Command> program_;
};

}  // namespace platform::desktop::testing
