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
#include "bench/bench_support.h"
#include "tests/fakes/adb_server.h"

namespace {

using bench::MedianMs;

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

std::string Ms(double ms) { return ms < 0 ? "failed" : base::FormatFloatFixed(ms, 3) + " ms"; }

std::string Ratio(double ours, double cli) {
  if (ours < 0 || cli <= 0) return "not available";
  return base::FormatFloatFixed(ours / cli, 3) + "x";
}

}  // namespace

int main() {
  const std::string png = ScreenPng();
  bench::AdbRig rig;
  if (auto stop = rig.Start(png)) return *stop;
  base::Context& ctx = rig.ctx;
  auto& device = rig.device;
  const std::string serial = rig.fake->Serial();
  const std::string port_text = std::to_string(rig.port);
  auto cli = [&](std::vector<std::string> args, size_t want_bytes) {
    std::vector<std::string> all = {"-P", port_text, "-s", serial};
    all.insert(all.end(), args.begin(), args.end());
    auto out = base::Command(fakes::kAdbProgram, all).Output();
    return out && out->size() == want_bytes;
  };

  // Warm both paths up once.
  (void)device->Tap(ctx, 1, 1);
  (void)cli({"shell", "input", "tap", "1", "1"}, 0);

  const double tap_ours = MedianMs(300, [&] { return bool(device->Tap(ctx, 640, 360)); });
  const double tap_cli = MedianMs(60, [&] { return cli({"shell", "input", "tap", "640", "360"}, 0); });
  const double shot_ours = MedianMs(60, [&] {
    auto shot = device->CaptureScreen(ctx);
    return shot && shot->size() == png.size();
  });
  const double shot_cli = MedianMs(30, [&] { return cli({"exec-out", "screencap", "-p"}, png.size()); });
  (void)device->Disconnect(ctx);

  std::printf("%-34s %12s %12s %10s\n", "operation (median)", "ours", "adb CLI", "ours/CLI");
  std::printf("%-34s %12s %12s %10s\n", "Tap", Ms(tap_ours).c_str(), Ms(tap_cli).c_str(),
              Ratio(tap_ours, tap_cli).c_str());
  const std::string shot_name = "CaptureScreen (1280x720, " + std::to_string(png.size() / 1024) + " KiB)";
  std::printf("%-34s %12s %12s %10s\n", shot_name.c_str(), Ms(shot_ours).c_str(), Ms(shot_cli).c_str(),
              Ratio(shot_ours, shot_cli).c_str());

  rig.fake.reset();
  rig.server.reset();
  return 0;
}
