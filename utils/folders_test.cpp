#include "utils/folders.h"

#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/env.h"

namespace utils {
namespace {

using base::testing::ScopedEnv;
using base::testing::TempDir;

int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(ImageDirectoryTest, DownloadsOrHome) {
  TempDir home;
  {
    ScopedEnv env("HOME", home.path());
    EXPECT_EQ(getImageDirectory(), home.path()) << "no Downloads folder yet";
    ASSERT_EQ(::mkdir((home / "Downloads").c_str(), 0755), 0);
    EXPECT_EQ(getImageDirectory(), home / "Downloads");
  }
  {
    ScopedEnv env("HOME", nullptr);
    EXPECT_EQ(getImageDirectory(), "");
  }
}

TEST(FoldersTest, AppDirFollowsTheDataFolder) {
  TempDir data;
  ScopedEnv env("ProgramData", data.path());
  auto dir = getAppDir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, data / "Tallowmere");
  auto sub = getSubDir("logs");
  ASSERT_TRUE(sub);
  EXPECT_EQ(*sub, data / "Tallowmere/logs");
}

TEST(FoldersTest, PrivateFolderIsForTheUserOnly) {
  TempDir root;
  const std::string dir = root / "a/b/logs";
  ASSERT_TRUE(ensurePrivateDirExists(dir));
  EXPECT_EQ(Mode(dir), 0700);
  EXPECT_EQ(Mode(root / "a/b"), 0755);

  // An existing wider folder is narrowed.
  const std::string old = root / "old";
  ASSERT_EQ(::mkdir(old.c_str(), 0755), 0);
  ASSERT_TRUE(ensurePrivateDirExists(old));
  EXPECT_EQ(Mode(old), 0700);
}

TEST(FoldersTest, PrivateFolderFailures) {
  TempDir root;
  std::ofstream(root / "file") << "x";
  auto blocked = ensurePrivateDirExists(root / "file");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().What(),
            "failed to create directory '" + (root / "file") + "': mkdir " + (root / "file") + ": Not a directory");
  auto under = ensurePrivateDirExists(root / "file/logs");
  ASSERT_FALSE(under);
  EXPECT_THAT(under.error().What(), ::testing::StartsWith("failed to create directory '" + (root / "file") + "'"));
  EXPECT_FALSE(ensurePrivateDirExists(""));
}

}  // namespace
}  // namespace utils
