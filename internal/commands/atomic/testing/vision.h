// Images for the vision command tests: PNG screens built with OpenCV, a
// button template that gives a realistic cluster of accepted cells around
// each place it is shown, the committed text screen, and an asset cache that
// serves templates from memory.
#pragma once

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/error.h"
#include "base/testing/files.h"
#include "pkg/types/asset.h"
#include "pkg/types/value.h"

namespace atomic::testing {

inline types::Bytes EncodePNG(const cv::Mat& image) {
  std::vector<uchar> png;
  cv::imencode(".png", image, png);
  return types::Bytes(png.begin(), png.end());
}

// 40 x 20: a smooth pattern, so that positions a pixel or two off the best
// one still score above the usual thresholds, as on real screens.
inline cv::Mat ButtonTemplate(int width = 40, int height = 20) {
  cv::Mat button(height, width, CV_8UC3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const double v = 128 + 100 * std::sin(x / 7.0) * std::cos(y / 6.0);
      button.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uchar>(v), cv::saturate_cast<uchar>(255 - v), cv::saturate_cast<uchar>(v / 2));
    }
  }
  return button;
}

// A flat grey screen with `templ` drawn at each top-left point.
inline cv::Mat ScreenMat(const cv::Mat& templ, const std::vector<cv::Point>& at, int width = 320, int height = 240) {
  cv::Mat screen(height, width, CV_8UC3, cv::Scalar(200, 200, 200));
  for (const cv::Point& p : at) templ.copyTo(screen(cv::Rect(p.x, p.y, templ.cols, templ.rows)));
  return screen;
}

inline types::Bytes Screen(const cv::Mat& templ, const std::vector<cv::Point>& at, int width = 320, int height = 240) {
  return EncodePNG(ScreenMat(templ, at, width, height));
}

inline std::string TestdataPath(const std::string& name) {
  return base::testing::SourcePath(__FILE__, std::filesystem::path("..") / "testdata" / name).string();
}

inline types::Bytes ReadBytes(const std::string& path) { return base::testing::ReadFile(path); }

// 480 x 480, one label per 60-pixel row, starting at x = 20 (see
// testdata/render.cpp): "Total: 1,234 pts", "1234.5", "1,234.56",
// "Score 12 of 1,000", "Level 42", "-42", "57", "Gold 25".
inline types::Bytes TextScreen() { return ReadBytes(TestdataPath("text_screen.png")); }

// The asset cache of a run, serving templates from memory.
class FakeAssets : public types::Asset {
 public:
  void Put(const std::string& id, cv::Mat image) {
    std::lock_guard lock(mu_);
    images_[id] = std::move(image);
  }
  std::string GetAssetPath(const std::string& id) override { return "/assets/" + id; }
  base::Result<cv::Mat> GetImage(const std::string& id) override {
    std::lock_guard lock(mu_);
    auto it = images_.find(id);
    if (it == images_.end()) return base::Fail(base::Errorf("failed to read image from path: /assets/{}", id));
    return it->second;
  }

 private:
  std::mutex mu_;
  std::map<std::string, cv::Mat> images_;
};

}  // namespace atomic::testing
