// A private X server for tests: Xvfb on a display number it picks itself
// (-displayfd, so parallel test programs never collide), one screen split
// into two RandR monitors, and openbox as the window manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "base/process.h"

namespace x11test {

// The monitors of the default layout: M0 (primary, owning the output
// "screen") at 0,0 and M1 to its right, each 1280 x 1024.
inline constexpr int kMonitorWidth = 1280;
inline constexpr int kMonitorHeight = 1024;

class XServer {
 public:
  struct Options {
    bool two_monitors = true;
    bool window_manager = true;
  };

  static base::Result<std::unique_ptr<XServer>> Start(Options options);
  static base::Result<std::unique_ptr<XServer>> Start() { return Start(Options{}); }
  // Stops the window manager, then the server.
  ~XServer();

  // ":N".
  const std::string& display() const { return display_; }
  // Ends the server abruptly, as a crash would.
  void Kill();

 private:
  XServer() = default;
  base::Status SetUpMonitors();
  base::Status StartWindowManager();

  std::string display_;
  std::string home_;
  std::unique_ptr<base::Command> xvfb_;
  std::unique_ptr<base::Command> openbox_;
};

// One server for the whole test program, with DISPLAY pointing at it.
class XServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  XServer* server() const { return server_.get(); }

 private:
  std::unique_ptr<XServer> server_;
};

// Registers the environment once; call at namespace scope in a test file:
//   const auto* const kXServer = x11test::RegisterXServer();
XServerEnvironment* RegisterXServer();

}  // namespace x11test
