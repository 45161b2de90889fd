// Our ADB client against the adb program itself, both through the same
// real ADB server to the fake emulator: the median time of a tap and of a
// 1280x720 screenshot, ours and the command line's ("adb shell input tap",
// "adb exec-out screencap -p"). The command line pays a process start per
// operation; we pay one server connection.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/format.h"
#include "base/process.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/utils/logger.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// A screenshot-like 1280x720 PNG: panels, a gradient, text and some noise.
std::string ScreenPng() {
  cv::Mat screen(720, 1280, CV_8UC3);
  for (int row = 0; row < screen.rows; row++) screen.row(row).setTo(cv::Scalar(40 + row / 8, 50, 60 + row / 12));
  cv::rectangle(screen, cv::Rect(0, 0, 1280, 64), cv::Scalar(30, 30, 30), cv::FILLED);
  cv::putText(screen, "Settings  Play  Shop", cv::Point(100, 40), cv::FONT_HERSHEY_SIMPLEX, 1.0,
              cv::Scalar(255, 255, 255), 2);
  cv::Mat noise(200, 300, CV_8UC3);
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
  noise.copyTo(screen(cv::Rect(800, 400, 300, 200)));
  std::vector<uchar> png;
  cv::imencode(".png", screen, png);
  return std::string(png.begin(), png.end());
}

// The median of `runs` timed calls of `op`, in milliseconds; -1 when one fails.
double MedianMs(int runs, const std::function<bool()>& op) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    if (!op()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Ms(double ms) { return ms < 0 ? "failed" : base::FormatFloatFixed(ms, 3) + " ms"; }

std::string Ratio(double ours, double cli) {
  if (ours < 0 || cli <= 0) return "not available";
  return base::FormatFloatFixed(ours / cli, 3) + "x";
}

}  // namespace

int main() {
  auto server = fakes::AdbServer::Create();
  if (!server) {
    std::printf("adb server: %s\n", server.error().What().c_str());
    return 0;
  }
  auto fake = fakes::FakeEmulator::Start();
  if (!fake) {
    std::printf("fake emulator: %s\n", fake.error().What().c_str());
    return 0;
  }
  const std::string png = ScreenPng();
  (*fake)->SetScreenshot(png);

  const uint16_t port = static_cast<uint16_t>((*server)->Port());
  auto client = platform::adb::Client::New(fakes::kAdbProgram, port);
  if (!client) return 1;
  // A logger that writes nowhere keeps the table alone on the screen.
  platform::adb::ADBManager manager(*client, internal::utils::Logger());
  base::Context ctx;
  auto device = manager.ConnectDevice(ctx, static_cast<uint16_t>((*fake)->Port()));
  if (!device) {
    std::printf("connect: %s\n", device.error().What().c_str());
    return 0;
  }
  const std::string serial = (*fake)->Serial();
  const std::string port_text = std::to_string(port);
  auto cli = [&](std::vector<std::string> args, size_t want_bytes) {
    std::vector<std::string> all = {"-P", port_text, "-s", serial};
    all.insert(all.end(), args.begin(), args.end());
    auto out = base::Command(fakes::kAdbProgram, all).Output();
    return out && out->size() == want_bytes;
  };

  // Warm both paths up once.
  (void)(*device)->Tap(ctx, 1, 1);
  (void)cli({"shell", "input", "tap", "1", "1"}, 0);

  const double tap_ours = MedianMs(300, [&] { return bool((*device)->Tap(ctx, 640, 360)); });
  const double tap_cli = MedianMs(60, [&] { return cli({"shell", "input", "tap", "640", "360"}, 0); });
  const double shot_ours = MedianMs(60, [&] {
    auto shot = (*device)->CaptureScreen(ctx);
    return shot && shot->size() == png.size();
  });
  const double shot_cli = MedianMs(30, [&] { return cli({"exec-out", "screencap", "-p"}, png.size()); });
  (void)(*device)->Disconnect(ctx);

  std::printf("%-34s %12s %12s %10s\n", "operation (median)", "ours", "adb CLI", "ours/CLI");
  std::printf("%-34s %12s %12s %10s\n", "Tap", Ms(tap_ours).c_str(), Ms(tap_cli).c_str(),
              Ratio(tap_ours, tap_cli).c_str());
  const std::string shot_name = "CaptureScreen (1280x720, " + std::to_string(png.size() / 1024) + " KiB)";
  std::printf("%-34s %12s %12s %10s\n", shot_name.c_str(), Ms(shot_ours).c_str(), Ms(shot_cli).c_str(),
              Ratio(shot_ours, shot_cli).c_str());

  fake->reset();
  server->reset();
  return 0;
}
