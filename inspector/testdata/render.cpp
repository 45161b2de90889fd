// Renders the inspector's OCR fixture: a 640x360 "screenshot" with the text
// "12345" in a known rectangle (x 200..440, y 140..200). Run once; the PNG is
// committed:
//   g++ -std=c++17 render.cpp -I/usr/include/opencv4 -lopencv_freetype \
//       -lopencv_imgcodecs -lopencv_imgproc -lopencv_core -o /tmp/render && /tmp/render
#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main() {
  auto font = cv::freetype::createFreeType2();
  font->loadFontData("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0);
  cv::Mat image(360, 640, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::rectangle(image, cv::Rect(200, 140, 240, 60), cv::Scalar(255, 255, 255), cv::FILLED);
  font->putText(image, "12345", cv::Point(240, 185), 36, cv::Scalar(0, 0, 0), -1, cv::LINE_AA, true);
  font->putText(image, "Menu", cv::Point(20, 40), 24, cv::Scalar(230, 230, 230), -1, cv::LINE_AA, true);
  cv::imwrite("screen_12345.png", image);
}
