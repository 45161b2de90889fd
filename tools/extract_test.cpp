#include "tools/extract.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/testing/tools_env.h"
#include "tools/tools.h"

namespace tools {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A small stand-in for the built-in trees.
const EmbeddedFS& SmallTrees() {
  static const auto* fs = new EmbeddedFS({
      {"assets/platform-tools/adb", "ADB PROGRAM"},
      {"assets/platform-tools/README", "read me"},
      {"assets/tesseract/tesseract", "OCR PROGRAM"},
      {"assets/tesseract/tessdata/eng.traineddata", "english"},
      {"assets/tesseract/tessdata/configs/digits", "tessedit_char_whitelist 0123456789"},
      {"assets/tesseract/doc/LICENSE", "license"},
  });
  return *fs;
}

int Mode(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool Exists(const std::string& path) { return Mode(path) >= 0; }

// Like the engine's tools folder: "3rdparty/<tool>" under `root`, created.
ToolDirFunc ToolDirIn(std::string root, int* calls = nullptr) {
  return [root, calls](std::string_view tool) -> base::Result<std::string> {
    if (calls) ++*calls;
    std::string dir = root + "/3rdparty/" + std::string(tool);
    std::filesystem::create_directories(dir);
    return dir;
  };
}

ToolDirFunc FailingToolDir(int* calls = nullptr) {
  return [calls](std::string_view) -> base::Result<std::string> {
    if (calls) ++*calls;
    return base::Fail("ProgramData environment variable not set");
  };
}

internal::utils::Logger RecordingLogger(std::shared_ptr<testing::RecordingWriter> writer) {
  return internal::utils::Logger({writer}, internal::utils::Level::kTrace).With("module", "adb_embed");
}

TEST(EmbeddedFSTest, ListsFoldersInNameOrder) {
  const auto& fs = SmallTrees();
  auto top = fs.ReadDir("assets/tesseract");
  ASSERT_TRUE(top);
  using Entry = std::pair<std::string, bool>;
  std::vector<Entry> entries;
  for (const auto& e : *top) entries.emplace_back(e.name, e.is_dir);
  EXPECT_THAT(entries, ElementsAre(Entry{"doc", true}, Entry{"tessdata", true}, Entry{"tesseract", false}));
  EXPECT_EQ(fs.ReadFile("assets/tesseract/doc/LICENSE").value(), "license");
  EXPECT_EQ(fs.ReadDir("assets/nothing").error().What(), "open assets/nothing: file does not exist");
  EXPECT_EQ(fs.ReadDir("assets/tesseract/tesseract").error().What(),
            "readdir assets/tesseract/tesseract: not a directory");
  EXPECT_EQ(fs.ReadFile("assets/tesseract/missing").error().What(),
            "open assets/tesseract/missing: file does not exist");
}

TEST(ExtractDirectoryTest, WritesOnlyWhatIsMissingAndNeverEntersAnExistingFolder) {
  TempDir dir;
  ASSERT_TRUE(extractDirectory(SmallTrees(), "assets/tesseract", dir.path()));
  EXPECT_EQ(ReadFile(dir / "tesseract"), "OCR PROGRAM");
  EXPECT_EQ(ReadFile(dir / "tessdata/configs/digits"), "tessedit_char_whitelist 0123456789");
  EXPECT_EQ(Mode(dir / "tesseract"), 0755);
  EXPECT_EQ(Mode(dir / "tessdata/eng.traineddata"), 0755);
  EXPECT_EQ(Mode(dir / "tessdata/configs"), 0755);

  // A changed file stays as it is; a deleted top-level file comes back; a
  // file missing inside an existing folder does not.
  WriteFile(dir / "tesseract", "changed");
  ::unlink((dir / "doc/LICENSE").c_str());
  ::rmdir((dir / "doc").c_str());
  ::unlink((dir / "tessdata/eng.traineddata").c_str());
  ASSERT_TRUE(extractDirectory(SmallTrees(), "assets/tesseract", dir.path()));
  EXPECT_EQ(ReadFile(dir / "tesseract"), "changed");
  EXPECT_EQ(ReadFile(dir / "doc/LICENSE"), "license");
  EXPECT_FALSE(Exists(dir / "tessdata/eng.traineddata"));
}

TEST(ExtractDirectoryTest, FailuresNameTheirPaths) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  auto missing = extractDirectory(SmallTrees(), "assets/none", dir.path());
  EXPECT_EQ(missing.error().What(),
            "failed to read embedded directory assets/none: open assets/none: file does not exist");
  auto no_target = extractDirectory(SmallTrees(), "assets/tesseract", dir / "file");
  EXPECT_EQ(no_target.error().What(),
            "failed to create directory " + (dir / "file/doc") + ": mkdir " + (dir / "file/doc") + ": Not a directory");
  auto bad_file = extractFile(SmallTrees(), "assets/tesseract/tesseract", dir / "none/tesseract");
  EXPECT_EQ(bad_file.error().What(), "failed to write file " + (dir / "none/tesseract") + ": open " +
                                         (dir / "none/tesseract") + ": No such file or directory");
}

TEST(PlatformToolsTest, FirstUseWritesTheTreeAndALaterProcessWritesNothing) {
  TempDir root;
  auto log = std::make_shared<testing::RecordingWriter>();
  PlatformTools tools(SmallTrees(), ToolDirIn(root.path()), RecordingLogger(log));
  auto path = tools.GetADBPath();
  ASSERT_TRUE(path) << path.error().What();
  std::string dir = root / "3rdparty/platform-tools";
  EXPECT_EQ(*path, dir + "/adb");
  EXPECT_EQ(ReadFile(dir + "/adb"), "ADB PROGRAM");
  EXPECT_EQ(ReadFile(dir + "/README"), "read me");
  EXPECT_EQ(Mode(dir + "/adb"), 0755);
  EXPECT_THAT(log->Messages(),
              ElementsAre("Getting ADB executable path", "Initializing platform tools",
                          "Starting extraction of platform tools", "Using platform tools directory",
                          "Found embedded platform tools files", "Extracting file", "File extracted successfully",
                          "Extracting file", "File extracted successfully", "Platform tools extraction completed",
                          "Platform tools initialized successfully", "Found ADB executable"));

  // The next process finds everything in place; a file the user changed stays.
  WriteFile(dir + "/README", "mine");
  auto next_log = std::make_shared<testing::RecordingWriter>();
  PlatformTools next(SmallTrees(), ToolDirIn(root.path()), RecordingLogger(next_log));
  ASSERT_TRUE(next.GetADBPath());
  EXPECT_EQ(ReadFile(dir + "/README"), "mine");
  int skipped = 0;
  for (const auto& e : next_log->Records()) {
    if (e.message != "File already exists, skipping extraction") continue;
    ++skipped;
    EXPECT_EQ(e.level, internal::utils::Level::kDebug);
    EXPECT_THAT(e.Keys(), ElementsAre("file", "path"));
  }
  EXPECT_EQ(skipped, 2);
}

TEST(PlatformToolsTest, DeletedProgramIsWrittenAgainByTheNextProcessOnly) {
  TempDir root;
  std::string adb = root / "3rdparty/platform-tools/adb";
  PlatformTools tools(SmallTrees(), ToolDirIn(root.path()), internal::utils::Logger());
  ASSERT_TRUE(tools.GetADBPath());
  ::unlink(adb.c_str());
  auto gone = tools.GetADBPath();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().What(), "ADB executable not found: stat " + adb + ": No such file or directory");

  PlatformTools next(SmallTrees(), ToolDirIn(root.path()), internal::utils::Logger());
  EXPECT_EQ(next.GetADBPath().value(), adb);
  EXPECT_EQ(ReadFile(adb), "ADB PROGRAM");
}

TEST(PlatformToolsTest, FailedWriteOutStaysForTheProcess) {
  int calls = 0;
  PlatformTools tools(SmallTrees(), FailingToolDir(&calls), internal::utils::Logger());
  for (int i = 0; i < 2; ++i) {
    auto path = tools.GetADBPath();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().What(), "failed to get platform-tools directory: ProgramData environment variable not set");
  }
  EXPECT_EQ(calls, 1);

  PlatformTools unwritable(
      SmallTrees(), [](std::string_view) { return base::Result<std::string>("/nonexistent/x"); },
      internal::utils::Logger());
  EXPECT_EQ(unwritable.GetADBPath().error().What(),
            "failed to write file README: open /nonexistent/x/README: No such file or directory");
}

TEST(TesseractToolsTest, FirstUseWritesTheTreeAndSetsTheDataPrefix) {
  TempDir root;
  testing::ScopedEnv prefix(kTessdataPrefixVariable, std::nullopt);
  char* printed = nullptr;
  size_t printed_size = 0;
  std::FILE* out = ::open_memstream(&printed, &printed_size);
  TesseractTools tools(SmallTrees(), ToolDirIn(root.path()), out);
  std::string dir = root / "3rdparty/tesseract";
  EXPECT_EQ(tools.GetExecutablePath().value(), dir + "/tesseract");
  EXPECT_EQ(tools.Initialize().value(), dir);
  std::fclose(out);
  EXPECT_EQ(std::string(printed, printed_size), "Extracting tesseract files\nTesseract directory:  " + dir + "\n");
  std::free(printed);
  EXPECT_EQ(ReadFile(dir + "/tessdata/eng.traineddata"), "english");
  ASSERT_NE(std::getenv(kTessdataPrefixVariable), nullptr);
  EXPECT_EQ(std::string(std::getenv(kTessdataPrefixVariable)), dir + "/tessdata");

  // The program's path is given whether or not the file is still there.
  ::unlink((dir + "/tesseract").c_str());
  EXPECT_EQ(tools.GetExecutablePath().value(), dir + "/tesseract");
}

TEST(TesseractToolsTest, FailedWriteOutSetsNothingAndStays) {
  testing::ScopedEnv prefix(kTessdataPrefixVariable, std::nullopt);
  int calls = 0;
  std::FILE* out = std::tmpfile();
  TesseractTools tools(SmallTrees(), FailingToolDir(&calls), out);
  for (int i = 0; i < 2; ++i) {
    auto path = tools.GetExecutablePath();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().What(),
              "failed to initialize tesseract: failed to get application directory: "
              "ProgramData environment variable not set");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(std::getenv(kTessdataPrefixVariable), nullptr);
  std::fclose(out);

  TempDir root;
  WriteFile(root / "file", "x");
  std::FILE* quiet = std::tmpfile();
  TesseractTools unwritable(
      SmallTrees(), [&](std::string_view) { return base::Result<std::string>(root / "file"); }, quiet);
  EXPECT_THAT(unwritable.GetExecutablePath().error().What(),
              HasSubstr("failed to initialize tesseract: failed to extract tesseract files: "
                        "failed to create directory "));
  std::fclose(quiet);
}

}  // namespace
}  // namespace tools
