// The client against the real Tesseract program on committed images of
// rendered text.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "pkg/imageutils/tesseract/client.h"
#include "pkg/imageutils/tesseract/test_util.h"
#include "pkg/imageutils/tesseract/text.h"

namespace imageutils::tesseract {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::Fixture;
using testing::ReadFile;
using testing::ScratchDir;

// Gives each test a fresh client with a 30 second limit. The client sits in an optional because it
// has no default constructor, and it is made in SetUp because ASSERT_TRUE needs a function
// returning void.
class RealTesseractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = NewClient("tesseract", "eng", "", 30s, 0, OutputType::kText);
    ASSERT_TRUE(client) << client.error().What();
    client_.emplace(std::move(*client));
  }

  // Replaces the client's options with the preset, so several reads in one test do not affect each
  // other. A failed run is recorded and gives "", which then fails the caller's comparison too.
  std::string Read(const std::string& fixture, const char* preset) {
    cv::Mat image = Fixture(fixture);
    EXPECT_FALSE(image.empty()) << fixture;
    client_->SetOCRConfig(NewConfigWithFilter(preset));
    auto text = client_->ImageToString(image, "eng");
    EXPECT_TRUE(text) << text.error().What();
    EXPECT_TRUE(dir_.OcrFolders().empty());
    return text ? std::string(TrimSpace(*text)) : "";
  }

  ScratchDir dir_;
  std::optional<Client> client_;
};

TEST_F(RealTesseractTest, NamesTheProgramFoundOnThePath) {
  // The bare name is resolved for the process, while the client's config keeps it as it was given.
  EXPECT_EQ(GetTesseractCmd(), "/usr/bin/tesseract");
  EXPECT_EQ(client_->GetConfig().TesseractPath, "tesseract");
}

TEST_F(RealTesseractTest, ReadsFreeText) {
  EXPECT_EQ(Read("hello.png", "NONE"), "Hello World");
  EXPECT_EQ(Read("score.png", "PATTERN"), "Score 12 of 1,000");
}

// The numeric presets keep the separators between and inside numbers:
// "12 1,000" (not "121000") and "1,234.56" (not "1.234.56").
TEST_F(RealTesseractTest, NumericPresetsKeepSeparators) {
  EXPECT_EQ(Read("score.png", "INTEGER_ONLY"), "12 1,000");
  EXPECT_EQ(Read("amount.png", "FLOAT_ONLY"), "1,234.56");

  // Raises the confidence above the preset's; the clear rendering must still be read in full.
  OCRConfig strict = NewConfigWithFilter("FLOAT_ONLY");
  ConfigBuilder(strict).WithConfidence(85);
  client_->SetOCRConfig(strict);
  auto text = client_->ImageToString(Fixture("amount.png"), "eng");
  ASSERT_TRUE(text);
  EXPECT_EQ(TrimSpace(*text), "1,234.56");
}

TEST_F(RealTesseractTest, AcceptsGreyAndBGRAImages) {
  cv::Mat grey;
  cv::cvtColor(Fixture("hello.png"), grey, cv::COLOR_BGR2GRAY);
  cv::Mat bgra;
  cv::cvtColor(Fixture("hello.png"), bgra, cv::COLOR_BGR2BGRA);
  client_->SetOCRConfig(NewConfigWithFilter("NONE"));
  // One and four channels; the other tests cover the three-channel case.
  for (const cv::Mat& image : {grey, bgra}) {
    auto text = client_->ImageToString(image, "eng");
    ASSERT_TRUE(text) << text.error().What();
    EXPECT_EQ(TrimSpace(*text), "Hello World");
  }
  // A view into a larger image is written as the region alone.
  cv::Mat wide(100, 600, CV_8UC3, cv::Scalar(0, 0, 0));
  // copyTo fills the region only when its size and type match the source; otherwise it would
  // allocate a new matrix and leave `wide` black.
  Fixture("hello.png").copyTo(wide(cv::Rect(100, 20, 400, 60)));
  // Rows of this view are 1800 bytes apart but hold 1200 bytes of pixels (600 and 400 columns of 3
  // bytes), so code that took the rows as contiguous would garble the text.
  auto text = client_->ImageToString(wide(cv::Rect(100, 20, 400, 60)), "eng");
  ASSERT_TRUE(text);
  EXPECT_EQ(TrimSpace(*text), "Hello World");
}

TEST_F(RealTesseractTest, ListsInstalledLanguages) {
  auto languages = GetAvailableLanguages();
  ASSERT_TRUE(languages) << languages.error().What();
  EXPECT_THAT(*languages, Contains("eng"));
  EXPECT_THAT(*languages, Contains("osd"));
  EXPECT_TRUE(std::none_of(languages->begin(), languages->end(), [](const auto& l) { return l.empty(); }));
}

TEST_F(RealTesseractTest, BoxesOfEachCharacter) {
  auto boxes = client_->ImageToBoxes(Fixture("hello.png"), "eng");
  ASSERT_TRUE(boxes) << boxes.error().What();
  std::u32string chars;
  for (const Box& box : *boxes) {
    chars += box.Char;
    EXPECT_LT(box.Left, box.Right);
    // Box files measure upwards from the bottom edge of the image, so the top has the larger
    // number.
    EXPECT_LT(box.Bottom, box.Top);
    EXPECT_GE(box.Left, 0);
    EXPECT_LE(box.Right, 400);
    EXPECT_EQ(box.Page, 0);
  }
  // The space between the words gets no box, which leaves ten characters.
  EXPECT_EQ(chars, U"HelloWorld");
  EXPECT_TRUE(dir_.OcrFolders().empty());

  // The language is checked before the run here, so the error is the fixed text and not the
  // program's own complaint.
  auto unknown = client_->ImageToBoxes(Fixture("hello.png"), "xyz");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().What(), "specified language data not found");
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(RealTesseractTest, ExtraOutputFormats) {
  client_->SetOCRConfig(NewConfigWithFilter("NONE"));
  cv::Mat image = Fixture("hello.png");
  auto hocr = client_->ImageToExtension(image, "eng", "hocr");
  ASSERT_TRUE(hocr) << hocr.error().What();
  EXPECT_THAT(*hocr, HasSubstr("ocrx_word"));
  EXPECT_THAT(*hocr, HasSubstr(">World<"));
  auto alto = client_->ImageToExtension(image, "eng", "xml");
  ASSERT_TRUE(alto) << alto.error().What();
  EXPECT_THAT(*alto, HasSubstr("CONTENT=\"Hello\""));
  auto tsv = client_->ImageToExtension(image, "eng", "tsv");
  ASSERT_TRUE(tsv) << tsv.error().What();
  EXPECT_THAT(parseTSV(*tsv)["text"], Contains("World"));
  auto pdf = client_->ImageToExtension(image, "eng", "pdf");
  ASSERT_TRUE(pdf) << pdf.error().What();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(pdf->rfind("%PDF", 0), 0u);
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

TEST_F(RealTesseractTest, TSVTableFromStandardOutput) {
  OCRConfig options = NewConfigWithFilter("NONE");
  // This name at the end of the command line makes the program print TSV; the kTSV kind below only
  // has the output parsed.
  options.Configs.push_back("tsv");
  client_->SetOCRConfig(options);
  auto table = client_->ImageToOutput(Fixture("hello.png"), "eng", OutputType::kTSV);
  ASSERT_TRUE(table) << table.error().What();
  const auto& columns = std::get<TSVTable>(*table);
  ASSERT_TRUE(columns.count("text"));
  EXPECT_THAT(columns.at("text"), Contains("Hello"));
  EXPECT_THAT(columns.at("text"), Contains("World"));
  EXPECT_EQ(columns.at("level").size(), columns.at("text").size());
}

TEST_F(RealTesseractTest, TextFileUnderTheOutputBase) {
  client_->SetOCRConfig(NewConfigWithFilter("NONE"));
  // The base lies outside the run's temporary folder, so the file is still there after clean-up.
  ASSERT_TRUE(client_->ImageToFile(Fixture("hello.png"), "eng", dir_ / "page"));
  EXPECT_EQ(TrimSpace(ReadFile(dir_ / "page.txt")), "Hello World");
}

TEST_F(RealTesseractTest, ProgramComplaintIsReported) {
  client_->SetOCRConfig(NewConfigWithFilter("NONE"));
  // ImageToString does not check the language itself: "xyz" reaches the program, which exits with
  // code 1 and names it on standard error.
  auto text = client_->ImageToString(Fixture("hello.png"), "xyz");
  ASSERT_FALSE(text);
  EXPECT_THAT(text.error().What(), ::testing::StartsWith("tesseract error (code 1): "));
  EXPECT_THAT(text.error().What(), HasSubstr("xyz"));
  EXPECT_TRUE(dir_.OcrFolders().empty());
}

}  // namespace
}  // namespace imageutils::tesseract
