// A device for command and interpreter tests that records every call as a line of text and
// answers each operation from a replaceable function (success by default).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/context.h"
#include "base/error.h"
#include "pkg/types/device.h"
#include "pkg/types/kinds.h"
#include "pkg/types/value.h"

namespace engine::testing {

class RecordingDevice : public types::Device {
 public:
  // Each answers one operation; called after the call was recorded.
  using StatusFn = std::function<base::Status(const base::Context&)>;

  base::Status ActivateApp(const base::Context& ctx, const std::string& app) override {
    return Answer(ctx, "ActivateApp " + app, activate_app);
  }
  base::Result<types::Bytes> CaptureScreen(const base::Context& ctx) override {
    Record(ctx, "CaptureScreen");
    if (capture_screen) return capture_screen(ctx);
    return types::Bytes();
  }
  base::Status Disconnect(const base::Context& ctx) override { return Answer(ctx, "Disconnect", disconnect); }
  base::Result<std::string> GetAppState(const base::Context& ctx, const std::string& app) override {
    Record(ctx, "GetAppState " + app);
    return std::string();
  }
  types::DeviceType GetType() const override { return device_type; }
  base::Status InputText(const base::Context& ctx, const std::string& text) override {
    return Answer(ctx, "InputText " + text, input_text);
  }
  bool IsConnected() override { return true; }
  base::Status PressKey(const base::Context& ctx, int64_t key_code) override {
    return Answer(ctx, fmt::format("PressKey {}", key_code), press_key);
  }
  base::Status Swipe(const base::Context& ctx, int64_t start_x, int64_t start_y, int64_t end_x, int64_t end_y,
                     int64_t duration_ms) override {
    return Answer(ctx, fmt::format("Swipe {} {} {} {} {}", start_x, start_y, end_x, end_y, duration_ms), swipe);
  }
  base::Status Tap(const base::Context& ctx, int64_t x, int64_t y) override {
    return Answer(ctx, fmt::format("Tap {} {}", x, y), tap);
  }
  base::Status TerminateApp(const base::Context& ctx, const std::string& app) override {
    return Answer(ctx, "TerminateApp " + app, terminate_app);
  }

  // Every call so far, in order: "Tap 10 20", "Swipe 1 2 3 4 500",
  // "InputText hello", "PressKey 66", "ActivateApp com.example".
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Whether the context had ended when each call was made, in call order.
  std::vector<bool> CallsOnEndedContext() const {
    std::lock_guard lock(mu_);
    return ended_;
  }
  // Whether the context had a deadline when each call was made, in call order.
  std::vector<bool> CallsWithDeadline() const {
    std::lock_guard lock(mu_);
    return deadlines_;
  }

  StatusFn activate_app;
  std::function<base::Result<types::Bytes>(const base::Context&)> capture_screen;
  StatusFn disconnect;
  StatusFn input_text;
  StatusFn press_key;
  StatusFn swipe;
  StatusFn tap;
  StatusFn terminate_app;
  types::DeviceType device_type = std::string(types::kDeviceMobile);

 private:
  void Record(const base::Context& ctx, std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    ended_.push_back(ctx.Done());
    deadlines_.push_back(ctx.Deadline().has_value());
  }
  base::Status Answer(const base::Context& ctx, std::string call, const StatusFn& answer) {
    Record(ctx, std::move(call));
    if (answer) return answer(ctx);
    return base::Ok();
  }

  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<bool> ended_;
  std::vector<bool> deadlines_;
};

}  // namespace engine::testing
