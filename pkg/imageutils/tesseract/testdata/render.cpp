// Renders the OCR test images with a TrueType font (OpenCV's built-in
// stroke fonts are misread by Tesseract). Run once; the PNGs are committed:
//   g++ -std=c++17 render.cpp -I/usr/include/opencv4 -lopencv_freetype \
//       -lopencv_imgcodecs -lopencv_imgproc -lopencv_core -o /tmp/render && /tmp/render
#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 60;
constexpr int kFontHeight = 30;

void Render(cv::freetype::FreeType2& font, const char* text, const char* file) {
  cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(255, 255, 255));
  int baseline = 0;
  cv::Size size = font.getTextSize(text, kFontHeight, -1, &baseline);
  cv::Point origin((kWidth - size.width) / 2, (kHeight + size.height) / 2);
  font.putText(image, text, origin, kFontHeight, cv::Scalar(0, 0, 0), -1, cv::LINE_AA, true);
  cv::imwrite(file, image);
}

}  // namespace

int main() {
  auto font = cv::freetype::createFreeType2();
  font->loadFontData("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0);
  Render(*font, "Hello World", "hello.png");
  Render(*font, "Score 12 of 1,000", "score.png");
  Render(*font, "1,234.56", "amount.png");
}
