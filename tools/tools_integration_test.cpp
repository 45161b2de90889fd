// The trees really built into the program, written out by the process's
// own tool paths and run from there.
#include "tools/tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/process.h"
#include "tools/testing/tools_env.h"

namespace tools {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFile;

std::vector<std::string> Names(std::string_view dir) {
  std::vector<std::string> names;
  auto entries = BuiltInTrees().ReadDir(dir);
  for (const auto& e : entries.value()) names.push_back(e.name);
  return names;
}

TEST(BuiltInTreesTest, CarryTheInstalledPrograms) {
  EXPECT_THAT(Names("assets/platform-tools"), ElementsAre("adb"));
  EXPECT_THAT(Names("assets/tesseract"), ElementsAre("tessdata", "tesseract"));
  auto tessdata = Names("assets/tesseract/tessdata");
  for (const char* name : {"configs", "eng.traineddata", "osd.traineddata", "tessconfigs"}) {
    EXPECT_THAT(tessdata, ::testing::Contains(name));
  }
  std::string adb = std::filesystem::canonical("/usr/bin/adb").string();
  EXPECT_TRUE(BuiltInTrees().ReadFile("assets/platform-tools/adb").value() == ReadFile(adb));
  EXPECT_TRUE(BuiltInTrees().ReadFile("assets/tesseract/tessdata/eng.traineddata").value() ==
              ReadFile("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"));
  EXPECT_TRUE(BuiltInTrees().ReadFile("assets/tesseract/tessdata/configs/digits").has_value());
}

TEST(ToolPathsTest, WrittenOutToolsRunFromTheToolsFolder) {
  testing::TempDir data;
  testing::ScopedEnv program_data("ProgramData", data.path());
  testing::ScopedEnv prefix(kTessdataPrefixVariable, std::nullopt);
  std::string tools = data.path() + "/Tallowmere/3rdparty";

  auto adb = GetADBPath();
  ASSERT_TRUE(adb) << adb.error().What();
  EXPECT_EQ(*adb, tools + "/platform-tools/adb");
  auto version = base::Command(*adb, {"version"}).Output();
  ASSERT_TRUE(version) << version.error().What();
  EXPECT_THAT(*version, HasSubstr("Android Debug Bridge"));

  auto ocr = GetExecutablePath();
  ASSERT_TRUE(ocr) << ocr.error().What();
  EXPECT_EQ(*ocr, tools + "/tesseract/tesseract");
  EXPECT_EQ(InitializeTesseract().value(), tools + "/tesseract");
  ASSERT_NE(std::getenv(kTessdataPrefixVariable), nullptr);
  EXPECT_EQ(std::string(std::getenv(kTessdataPrefixVariable)), tools + "/tesseract/tessdata");
  // The OCR program finds its language data through the prefix alone.
  auto langs = base::Command(*ocr, {"--list-langs"}).CombinedOutput();
  ASSERT_TRUE(langs) << langs.error().What();
  EXPECT_THAT(*langs, HasSubstr(tools + "/tesseract/tessdata"));
  EXPECT_THAT(*langs, HasSubstr("eng"));
  EXPECT_THAT(*langs, HasSubstr("osd"));
}

}  // namespace
}  // namespace tools
