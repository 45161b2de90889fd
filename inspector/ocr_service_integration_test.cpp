// Region recognition with the real Tesseract program on a rendered screenshot.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "inspector/ocr_service.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

// Returns the raw PNG bytes; the tests encode them and add a prefix as each case needs.
std::string Fixture() {
  return base::testing::ReadFile(base::testing::SourcePath(__FILE__, "testdata/screen_12345.png"));
}

// Each test gets its own service and needs a real Tesseract at the path in SetUp. The fatal check
// there keeps a test body from running with a null ocr.
struct OcrTest : ::testing::Test {
  internal::utils::testing::RecordingWriter log;
  std::unique_ptr<OCRService> ocr;
  std::string data_url = "data:image/png;base64," + base::Base64Encode(Fixture());

  void SetUp() override {
    auto made = OCRService::New("/usr/bin/tesseract", log.Logger());
    ASSERT_TRUE(made) << made.error().What();
    ocr = std::move(*made);
  }
  // The language stays empty on purpose, so the tests built on this also cover the default
  // language.
  OCRRequest Region(int64_t x, int64_t y, int64_t w, int64_t h) {
    OCRRequest r;
    r.imageData = data_url;
    r.filter = "NUMBER";
    r.x = x, r.y = y, r.width = w, r.height = h;
    return r;
  }
};

TEST_F(OcrTest, ReadsTheRectangle) {
  OCRResult result = ocr->ProcessOCR(Region(200, 140, 240, 60));
  EXPECT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.text, "12345");
  EXPECT_EQ(result.language, "");  // echoed as sent; recognised in "eng"
  // Comparing the whole text fixes the order of the keys and shows that a success carries no
  // "error" key.
  EXPECT_EQ(ToJson(result).dump(),
            R"({"text":"12345","success":true,"language":"","region":{"x":200,"y":140,"width":240,"height":60}})");
  EXPECT_TRUE(log.Has("OCR completed"));

  // The same data without the data-URL prefix.
  OCRRequest bare = Region(200, 140, 240, 60);
  // The prefix is optional: the service strips it if present and otherwise decodes the text as it
  // is.
  bare.imageData = base::Base64Encode(Fixture());
  EXPECT_EQ(ocr->ProcessOCR(bare).text, "12345");
}

TEST_F(OcrTest, RectangleRules) {
  // Width 0: the whole screenshot, the rectangle still echoed.
  OCRResult whole = ocr->ProcessOCR(Region(-1, 0, 0, 50));
  // With width 0 nothing is cropped, so x = -1 is not refused. The same x fails below once both
  // sizes are positive.
  EXPECT_TRUE(whole.success) << whole.error;
  EXPECT_EQ(whole.region.x, -1);
  EXPECT_FALSE(ocr->ProcessOCR(Region(-1, 0, 10, 10)).success);
  // 600 + 40 = 640 and 300 + 60 = 360 just fit the picture; a width of 41 would reach 641.
  EXPECT_TRUE(ocr->ProcessOCR(Region(600, 300, 40, 60)).success);   // ends on the edges
  EXPECT_FALSE(ocr->ProcessOCR(Region(600, 300, 41, 60)).success);  // one pixel over
}

TEST_F(OcrTest, BadInputComesBackInTheResult) {
  OCRRequest empty;
  // A request with nothing set stops at the first check, and the JSON then does contain the
  // "error" key.
  OCRResult r = ocr->ProcessOCR(empty);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(
      ToJson(r).dump(),
      R"({"text":"","success":false,"error":"no image data","language":"","region":{"x":0,"y":0,"width":0,"height":0}})");
  OCRRequest jpeg = Region(0, 0, 0, 0);
  jpeg.imageData = "data:image/jpeg;base64," + base::Base64Encode(Fixture());
  // The picture data itself is good. Only the foreign header, which is not stripped, makes the
  // decoding fail.
  EXPECT_TRUE(ocr->ProcessOCR(jpeg).error.starts_with("failed to decode base64 image data"));
  OCRRequest prefix_only = Region(0, 0, 0, 0);
  prefix_only.imageData = "data:image/png;base64,";
  // The text is not empty, so it passes the first check, decodes to zero bytes and fails as a
  // picture.
  EXPECT_TRUE(ocr->ProcessOCR(prefix_only).error.starts_with("failed to decode PNG image"));
  OCRRequest text = Region(0, 0, 0, 0);
  text.imageData = base::Base64Encode("not a picture");
  // Proper Base64 whose bytes are no image gets past the first decoding step and fails at the
  // second.
  EXPECT_TRUE(ocr->ProcessOCR(text).error.starts_with("failed to decode PNG image"));
}

// A Tesseract that never answers: the time limit ends the run, the program
// is gone, and the result carries the system's text.
TEST(OcrTimeLimit, AHungTesseractIsEndedAndReported) {
  base::testing::TempDir dir;
  const std::string fake = dir.path() + "/tesseract";
  // The script writes its own process number here. exec then replaces the shell without changing
  // that number, so the file names the sleeping program itself.
  const std::string pid_file = dir.path() + "/pid";
  // It answers the version check that creating the client makes, then hangs
  // on the recognition.
  ASSERT_TRUE(base::testing::WriteFile(fake,
                                       "#!/bin/sh\n"
                                       "if [ \"$1\" = --version ]; then echo 'tesseract 5.3.0'; exit 0; fi\n"
                                       "echo $$ > " +
                                           pid_file + "\nexec sleep 300\n"));
  // The service starts this file as a program, so it needs execute permission.
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  internal::utils::testing::RecordingWriter log;
  // The limit is 300 milliseconds against a sleep of 300 seconds, so only the limit can end the
  // run this early.
  auto made = OCRService::New(fake, log.Logger(), std::chrono::milliseconds(300));
  ASSERT_TRUE(made) << made.error().What();
  OCRRequest request;
  request.imageData = "data:image/png;base64," + base::Base64Encode(Fixture());
  request.filter = "NUMBER";

  OCRResult result = (*made)->ProcessOCR(request);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "OCR failed: tesseract error (code -1): unknown error");
  EXPECT_FALSE(log.Has("OCR completed"));
  const pid_t pid = std::stoi(base::testing::ReadFile(pid_file));
  // Signal 0 sends nothing and only asks whether the process exists. A process that was killed but
  // not yet waited for would still be found, so ESRCH shows that it was also reaped.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);

  // The service's lock was given back: the next run starts (and ends the same way).
  std::filesystem::remove(pid_file);
  EXPECT_EQ((*made)->ProcessOCR(request).error, result.error);
  // The file was removed before the second call, so its return proves that a new process was
  // started and the call did not just repeat the old error.
  EXPECT_TRUE(std::filesystem::exists(pid_file));
}

TEST(OcrFilters, ExactNames) {
  namespace tess = imageutils::tesseract;
  // "number" in lower case gets the "none" preset, which shows that case matters and that an
  // unknown name is not an error.
  const std::pair<const char*, const char*> cases[] = {
      {"NUMBER", tess::kFilterNumber},
      {"TEXT", tess::kFilterNone},
      {"PATTERN", tess::kFilterPattern},
      {"INTEGER_ONLY", tess::kFilterIntegerOnly},
      {"FLOAT_ONLY", tess::kFilterFloatOnly},
      {"number", tess::kFilterNone},
      {"NONE", tess::kFilterNone},
      {"", tess::kFilterNone},
      {"whatever", tess::kFilterNone},
  };
  for (const auto& [name, preset] : cases) {
    // Addresses are compared, so a copy with equal contents would fail.
    EXPECT_EQ(&ocrFilterPreset(name), tess::FindPreset(preset)) << name;  // the shared record itself
  }
}

TEST(OcrRequest, DecodesLeniently) {
  // "imagedata" and "Language" differ in case from the declared names, "extra" is unknown, and the
  // missing height keeps its default of 0.
  auto node = base::json::Parse(R"({"imagedata":"x","Language":"deu","width":5,"extra":true})");
  ASSERT_TRUE(node);
  auto r = DecodeOCRRequest(*node);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->imageData, "x");
  EXPECT_EQ(r->language, "deu");
  EXPECT_EQ(r->width, 5);
  EXPECT_EQ(r->height, 0);
}

}  // namespace
}  // namespace inspector
