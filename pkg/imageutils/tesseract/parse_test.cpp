/*
 * Runs the output readers on literal text and compares whole results and exact error messages, so
 * a change of wording fails here as well. The version, language and TSV readers get strings
 * directly, while the box reader works on a path and gets files in a scratch directory. The last
 * case covers the message and kind of OCRError.
 */
#include "pkg/imageutils/tesseract/parse.h"

#include <string>

#include <gtest/gtest.h>

#include "pkg/imageutils/tesseract/ocr_error.h"
#include "pkg/imageutils/tesseract/test_util.h"

namespace imageutils::tesseract {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

// The cases sit on the borders of the rule. 10.0.0 passes because numbers are compared by value,
// not as text, and 3.5.0 passes because it equals 3.05. 003.4.0 is refused as 3.4, with its digits
// quoted as written. A good version on the second line does not help when the first is empty.
TEST(VersionTest, FirstLineDecides) {
  struct Case {
    std::string output;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"tesseract 5.3.0\n leptonica-1.82.0\n", ""},
      {"tesseract v5.3.3.20231005\n", ""},
      {"tesseract 3.05.02\n", ""},
      {"tesseract 4.1.1", ""},
      {"tesseract 10.0.0\n", ""},
      {"tesseract   3.5.0\n", ""},
      {"  my tesseract 5.0.1 build\n", ""},
      {"tesseract 3.04.01\n", "tesseract version 3.04 is not supported (minimum 3.05 required)"},
      {"tesseract 2.10.0\n", "tesseract version 2.10 is not supported (minimum 3.05 required)"},
      {"tesseract 003.4.0\n", "tesseract version 003.4 is not supported (minimum 3.05 required)"},
      {"", "unrecognized tesseract version format: "},
      {"\ntesseract 5.3.0\n", "unrecognized tesseract version format: "},
      {"Tesseract 5.3.0\n", "unrecognized tesseract version format: Tesseract 5.3.0"},
      {"tesseract 5.3\n", "unrecognized tesseract version format: tesseract 5.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto status = parseVersionOutput(c.output);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().What();
    } else {
      // Ends the test if the output was accepted, so that the error is read only from a failed
      // status.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().What(), c.error);
    }
  }
}

TEST(LanguageListTest, DropsHeadingAndEmptyLines) {
  // The blank line here is "\r\n". It is dropped because the carriage returns go before the split;
  // otherwise it would remain as a name made of "\r".
  EXPECT_EQ(parseLanguageList("List of available languages in \"/t/\" (3):\r\neng\r\n\r\nosd\r\nchi_sim\r\n"),
            (std::vector<std::string>{"eng", "osd", "chi_sim"}));
  EXPECT_EQ(parseLanguageList("heading\neng\nosd\n"), (std::vector<std::string>{"eng", "osd"}));
  EXPECT_TRUE(parseLanguageList("heading only\n").empty());
  EXPECT_TRUE(parseLanguageList("").empty());
}

TEST(BoxFileTest, ReadsLinesOfSixFields) {
  ScratchDir dir;
  std::string path = dir / "out.box";
  // Nine lines, of which six give a box. In the "z" line, "q" is no number and 99999999999 does
  // not fit an int, so both become 0 and the box is kept. The byte that is not UTF-8 reads as
  // U+FFFD.
  WriteFile(path,
            "A 1 2 3 4 0\n"
            "B 1 2 3 4\n"            // five fields
            "C 1 2 3 4 0 9\n"        // seven fields
            "\n"
            "x\t10  20 30\t40 1\r\n"  // any run of white space
            "\xC3\xA9 5 6 7 8 2\n"   // é, two bytes of UTF-8
            "z 1 q 3 99999999999 0\n"
            "\xFF 1 1 1 1 0\n"       // not UTF-8
            "W -1 +2 3 4 0");        // last line without a line feed
  auto file = parseBoxFile(path);
  EXPECT_FALSE(file.error);
  EXPECT_EQ(file.boxes, (std::vector<Box>{
                            {U'A', 1, 2, 3, 4, 0},
                            {U'x', 10, 20, 30, 40, 1},
                            {U'\u00e9', 5, 6, 7, 8, 2},
                            {U'z', 1, 0, 3, 0, 0},  // fields that are no integer read as 0
                            {U'\ufffd', 1, 1, 1, 1, 0},
                            {U'W', -1, 2, 3, 4, 0},
                        }));
}

TEST(BoxFileTest, LongLineStopsWithTheBoxesReadSoFar) {
  ScratchDir dir;
  std::string path = dir / "out.box";
  // 70000 bytes exceed the limit of 65536. Reading ends there, so the valid "B" line after it
  // gives no box, while "A" from before it is kept.
  WriteFile(path, "A 1 2 3 4 0\n" + std::string(70000, 'x') + "\nB 1 2 3 4 0\n");
  auto file = parseBoxFile(path);
  ASSERT_TRUE(file.error);
  EXPECT_EQ(file.error->What(), "read " + path + ": line longer than 65536 bytes");
  EXPECT_EQ(file.boxes, (std::vector<Box>{{U'A', 1, 2, 3, 4, 0}}));
}

TEST(BoxFileTest, MissingFileIsAnError) {
  ScratchDir dir;
  auto file = parseBoxFile(dir / "none.box");
  ASSERT_TRUE(file.error);
  // The reason is the system's text for a missing file, taken from errno right after the failed
  // open.
  EXPECT_EQ(file.error->What(), "open " + (dir / "none.box") + ": No such file or directory");
  EXPECT_TRUE(file.boxes.empty());
}

TEST(TSVTest, ColumnsByHeader) {
  // The blank edges are trimmed first, so "level" is the header's first name. Row 2 has no third
  // field and adds nothing to "conf", which puts row 3's "b" at index 1; "extra" has no column and
  // is dropped.
  TSVTable table = parseTSV("\n  level\ttext\tconf\n1\tHello\t96\n2\tWorld\n3\ta\tb\textra\n\n");
  EXPECT_EQ(table, (TSVTable{
                       {"level", {"1", "2", "3"}},
                       {"text", {"Hello", "World", "a"}},
                       {"conf", {"96", "b"}},
                   }));
}

TEST(TSVTest, EqualColumnNamesShareOneList) {
  // Fields are added from left to right, so the first and third both go to "a", as 1 and then 3.
  EXPECT_EQ(parseTSV("a\tb\ta\n1\t2\t3\n"), (TSVTable{{"a", {"1", "3"}}, {"b", {"2"}}}));
}

// A header alone gives no columns either: the trim removes its line feed and leaves one line. Text
// of white space alone trims to nothing.
TEST(TSVTest, FewerThanTwoLinesGiveAnEmptyTable) {
  EXPECT_TRUE(parseTSV("").empty());
  EXPECT_TRUE(parseTSV("level\ttext\n").empty());
  EXPECT_TRUE(parseTSV(" \n\t\n").empty());
}

TEST(OCRErrorTest, TextCarriesCodeAndTrimmedComplaint) {
  EXPECT_EQ((OCRError{1, ""}).What(), "tesseract error (code 1): unknown error");
  EXPECT_EQ((OCRError{1, " \n\t"}).What(), "tesseract error (code 1): unknown error");
  EXPECT_EQ((OCRError{2, "\n  Error: bad input\n"}).What(), "tesseract error (code 2): Error: bad input");
  // The kind passed in must survive the conversion, as callers tell an expired deadline from other
  // failures by it and not by the message.
  EXPECT_EQ((OCRError{-1, ""}).ToError(base::ErrorKind::kDeadlineExceeded).Kind(), base::ErrorKind::kDeadlineExceeded);
  EXPECT_EQ((OCRError{-1, ""}).ToError().What(), "tesseract error (code -1): unknown error");
}

}  // namespace
}  // namespace imageutils::tesseract
