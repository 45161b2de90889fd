#include "pkg/imageutils/match_steps.h"

#include <opencv2/imgproc.hpp>

namespace imageutils {
namespace {

// The conversion that brings `from` channels down to `to`, or -1.
int ConversionCode(int from, int to) {
  if (from == 4 && to == 3) return cv::COLOR_BGRA2BGR;
  if (from == 3 && to == 1) return cv::COLOR_BGR2GRAY;
  if (from == 4 && to == 1) return cv::COLOR_BGRA2GRAY;
  return -1;
}

}  // namespace

base::Result<std::pair<cv::Mat, cv::Mat>> normalizeImageChannels(const cv::Mat& source, const cv::Mat& templ) {
  const int source_channels = source.channels();
  const int templ_channels = templ.channels();
  if (source_channels == templ_channels) return std::pair(source.clone(), templ.clone());

  const bool source_has_more = source_channels > templ_channels;
  const int code = source_has_more ? ConversionCode(source_channels, templ_channels)
                                   : ConversionCode(templ_channels, source_channels);
  if (code < 0) {
    return base::Fail(
        base::Errorf("unsupported channel combination: source({}) template({})", source_channels, templ_channels));
  }

  cv::Mat source_out;
  cv::Mat templ_out;
  if (source_has_more) {
    cv::cvtColor(source, source_out, code);
    templ_out = templ.clone();
  } else {
    source_out = source.clone();
    cv::cvtColor(templ, templ_out, code);
  }
  if (source_out.empty() || templ_out.empty()) {
    return base::Fail("normalization failed, resulting images are empty");
  }
  if (source_out.channels() != templ_out.channels()) {
    return base::Fail(base::Errorf("normalization failed, channel mismatch: source({}) template({})",
                                   source_out.channels(), templ_out.channels()));
  }
  return std::pair(std::move(source_out), std::move(templ_out));
}

MatchResult safeMatchTemplate(const cv::Mat& source, const cv::Mat& templ, float threshold) {
  MatchResult result;
  if (source.rows < templ.rows || source.cols < templ.cols) return result;

  cv::Mat scores;
  cv::Mat mask;
  cv::matchTemplate(source, templ, scores, cv::TM_CCOEFF_NORMED, mask);
  if (scores.empty()) return result;

  for (int row = 0; row < scores.rows; row++) {
    const float* line = scores.ptr<float>(row);
    for (int col = 0; col < scores.cols; col++) {
      const float score = line[col];
      if (!(score >= threshold)) continue;
      result.Matches.push_back(types::Rectangle{.Min = {col, row}, .Max = {col + templ.cols, row + templ.rows}});
      result.Scores.push_back(score);
      if (score > result.MaxScore) result.MaxScore = score;
    }
  }
  return result;
}

}  // namespace imageutils
