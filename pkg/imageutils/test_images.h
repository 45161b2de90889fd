// Generated images for this folder's tests and benchmark.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace imageutils::testing {

// Uniform noise: every window of it is distinctive, so a crop matches only
// where it was cut.
inline cv::Mat Noise(int width, int height, int type = CV_8UC3, uint64_t seed = 7) {
  cv::Mat image(height, width, type);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

// The image with `channels` channels (1 grey, 3 BGR, 4 BGRA with opaque
// alpha), from a BGR image.
inline cv::Mat WithChannels(const cv::Mat& bgr, int channels) {
  cv::Mat out;
  if (channels == 1) cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
  if (channels == 3) out = bgr.clone();
  if (channels == 4) cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
  return out;
}

inline std::string EncodePng(const cv::Mat& image) {
  std::vector<uchar> buffer;
  cv::imencode(".png", image, buffer);
  return std::string(buffer.begin(), buffer.end());
}

inline bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  cv::Mat diff;
  cv::absdiff(a.reshape(1), b.reshape(1), diff);
  return cv::countNonZero(diff) == 0;
}

}  // namespace imageutils::testing
