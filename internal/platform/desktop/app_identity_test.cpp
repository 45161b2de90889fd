/*
 * Checks name derivation and the program check against real files in a temporary folder, since the
 * code under test asks the file system about type and permission. The fixture makes the folder
 * before a test and removes it afterwards. The lower-casing test needs no files and stands outside
 * the fixture.
 */
#include "internal/platform/desktop/app_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::desktop {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class AppIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("app_identity_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a small script and sets its mode explicitly, so the execute bit does not depend on the
  // umask. Returns the full path.
  std::string File(const std::string& name, bool executable) {
    fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path.string();
  }

  fs::path dir_;
};

// The suffix goes in any letter case, but only at the very end: archive.exe.bak keeps its name
// whole.
TEST_F(AppIdentityTest, TheAppNameIsTheFileNameWithoutExe) {
  EXPECT_EQ(GetAppName(File("Tool.EXE", true)).value_or("?"), "Tool");
  EXPECT_EQ(GetAppName(File("Notepad2.exe", true)).value_or("?"), "Notepad2");
  EXPECT_EQ(GetAppName(File("editor", true)).value_or("?"), "editor");
  EXPECT_EQ(GetAppName(File("archive.exe.bak", true)).value_or("?"), "archive.exe.bak");
  EXPECT_EQ(ProcessNameOf("Tool"), "Tool");
}

TEST_F(AppIdentityTest, TheProgramCheckNamesWhatIsWrong) {
  EXPECT_EQ(GetAppName("").error().What(), "program name cannot be empty");
  std::string missing = (dir_ / "missing").string();
  auto gone = GetAppName(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().What(), "invalid program path: stat " + missing + ": No such file or directory");
  // The cause holds the stat failure by itself, beneath the "invalid program path: " prefix.
  ASSERT_NE(gone.error().Cause(), nullptr);
  EXPECT_EQ(GetAppName(File("notes.txt", false)).error().What(), "program must be an executable (.exe)");
  // The folder exists and can be entered, so this is the regular-file test refusing it.
  EXPECT_EQ(GetAppName(dir_.string()).error().What(), "program must be an executable (.exe)");
}

TEST(LowerAscii, LowersOnlyAsciiLetters) { EXPECT_EQ(LowerAscii("ToOL-É.EXE"), "tool-É.exe"); }

}  // namespace
}  // namespace platform::desktop
