#include "tests/e2e/runs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "base/context.h"
#include "internal/commands/atomic/testing/vision.h"
#include "tests/e2e/documents.h"

namespace e2e {

void StopSignal::Set(uint32_t, uint32_t port) {
  {
    std::lock_guard lock(mu_);
    called_ = true;
    port_ = port;
  }
  set_.notify_all();
}

bool StopSignal::Wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return set_.wait_for(lock, timeout, [&] { return called_; });
}

uint32_t StopSignal::Port() const {
  std::lock_guard lock(mu_);
  return port_;
}

EmulatorRun::EmulatorRun(types::Bytes screen, uint32_t group_id) : id(NextDeviceID()), group(group_id) {
  auto fake = fakes::FakeEmulator::Start();
  EXPECT_TRUE(fake) << fake.error().What();
  if (fake) emulator = std::move(*fake);
  if (emulator) emulator->SetScreenshot(std::move(screen));
  watch = TheWorld().Watch(id);
}

EmulatorRun::~EmulatorRun() {
  if (started_) {
    EXPECT_TRUE(stopped->Wait(120s)) << "device " << id << " still running";
  }
  TheWorld().Unwatch(id);
}

base::Status EmulatorRun::Start(const std::string& document, int64_t runCount) {
  if (!emulator) return base::Fail("no emulator");
  macro::EmulatorDeviceConfig config{id, group, emulator->Port(), document, 99, "mobile", -1, "", runCount};
  auto signal = stopped;
  base::Status status = macro::GetEmulatorDeviceManager().StartEngineDevice(
      base::Context(), config, [signal](uint32_t device, uint32_t port) { signal->Set(device, port); });
  if (status) started_ = true;
  return status;
}

bool EmulatorRun::WaitEnd(const std::string& final_status, std::chrono::milliseconds timeout) {
  if (!stopped->Wait(timeout)) return false;
  return watch->WaitForLatest(final_status, timeout);
}

bool EmulatorRun::WaitRunning(size_t commands, std::chrono::milliseconds timeout) {
  if (!watch->WaitForStatus(std::string(macro::kStatusRunning), timeout)) return false;
  return commands == 0 || emulator->WaitForCommands(commands, timeout);
}

std::vector<std::string> EmulatorRun::Inputs() const {
  std::vector<std::string> inputs;
  for (const std::string& c : emulator->Commands()) {
    if (c.rfind("input ", 0) == 0) inputs.push_back(c);
  }
  return inputs;
}

base::OptionalError EmulatorRun::LastError() const {
  auto last = macro::GetEmulatorDeviceManager().GetLastError(id);
  if (!last) return last.error();
  return *last;
}

types::Bytes TextScreenWithButton() {
  const types::Bytes png = atomic::testing::TextScreen();
  cv::Mat screen =
      cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data())), cv::IMREAD_COLOR);
  const cv::Mat button = atomic::testing::ButtonTemplate();
  button.copyTo(screen(cv::Rect(kButtonAtX, kButtonAtY, button.cols, button.rows)));
  return atomic::testing::EncodePNG(screen);
}

namespace {
constexpr int kPauseMs = 20;
}  // namespace

std::string RealisticMacro(int loops) {
  return Document(
      {
          Command("cap", "capture_screenshot", "Screen", {}),
          FindButton("f1"),
          ReadGold("r1"),
          JumpIf("j1", Reference("leftOperand", "r1", "text"), ">", 10, "rich"),
          Click("poor", 1, 1),
          JumpTo("j2", "counting"),
          Label("rich"),
          Click("big", 2, 2),
          Label("counting"),
          Wait("settle", kPauseMs),
          CreateNumber("counter", "counter", 0),
          Label("loop"),
          Click("tap", 5, 5),
          Wait("pace", kPauseMs),
          AddOne("inc", "counter"),
          LogVariable("say", "count", "counter"),
          Wait("pace2", kPauseMs),
          JumpIf("again", Variable("leftOperand", "counter"), "<", loops, "loop"),
      },
      {kButtonAsset});
}

std::vector<std::string> RealisticCommands(int loops) {
  std::vector<std::string> commands = {"screencap -p", "screencap -p",
                                       fmt::format("input tap {} {}", kButtonAtX + 20, kButtonAtY + 10), "screencap -p",
                                       "input tap 2 2"};
  for (int i = 0; i < loops; ++i) commands.push_back("input tap 5 5");
  return commands;
}

void WarmUp() {
  static std::once_flag once;
  std::call_once(once, [] {
    EmulatorRun run(TextScreenWithButton());
    ASSERT_TRUE(run.Start(RealisticMacro(2)));
    ASSERT_TRUE(run.WaitEnd("stopped"));
    EXPECT_EQ(run.LastError(), std::nullopt);
  });
}

}  // namespace e2e
