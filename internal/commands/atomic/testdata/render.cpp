// Renders the text-reading test screens with a TrueType font (OpenCV's
// built-in stroke fonts are misread by Tesseract). Run once; the PNGs are
// committed:
//   g++ -std=c++17 render.cpp -I/usr/include/opencv4 -lopencv_freetype \
//       -lopencv_imgcodecs -lopencv_imgproc -lopencv_core -o /tmp/render && /tmp/render
//
// text_screen.png: 480 x 480, one label per 60-pixel row, each starting at
// x = 20 on a white background; row i spans y = 60*i to 60*(i+1).
#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWidth = 480;
constexpr int kRowHeight = 60;
constexpr int kFontHeight = 30;

const char* const kRows[] = {
    "Total: 1,234 pts",   // 0
    "1234.5",             // 1
    "1,234.56",           // 2
    "Score 12 of 1,000",  // 3
    "Level 42",           // 4
    "-42",                // 5
    "57",                 // 6
    "Gold 25",            // 7
};

}  // namespace

int main() {
  auto font = cv::freetype::createFreeType2();
  font->loadFontData("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0);
  const int rows = sizeof(kRows) / sizeof(kRows[0]);
  cv::Mat image(kRowHeight * rows, kWidth, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int i = 0; i < rows; i++) {
    int baseline = 0;
    cv::Size size = font->getTextSize(kRows[i], kFontHeight, -1, &baseline);
    cv::Point origin(20, kRowHeight * i + (kRowHeight + size.height) / 2);
    font->putText(image, kRows[i], origin, kFontHeight, cv::Scalar(0, 0, 0), -1, cv::LINE_AA, true);
  }
  cv::imwrite("text_screen.png", image);
}
