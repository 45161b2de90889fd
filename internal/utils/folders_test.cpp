/*
 * These tests check how the data folder is found from the environment, how folders are created,
 * and which error texts come back. Each test sets its own environment or temporary folder, so none
 * depends on state left by another. The path lookup is tested first, then folder creation alone,
 * and last the two sub-folder functions, which use both. Error texts are compared in full, so
 * rewording a message breaks these tests.
 */
#include "internal/utils/folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "internal/utils/test_util.h"

namespace internal::utils {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// In the environment columns of the table below this stands for a variable that is not set; in the
// `want` column it means that the error is expected.
constexpr std::nullopt_t kUnset = std::nullopt;

// The rows fix the order of precedence: ProgramData, then XDG_DATA_HOME, then HOME with
// ".local/share" added. An empty variable counts as unset, so {"", "/xdg", "/home/u"} gives
// "/xdg/Tallowmere", and a trailing slash as in "/pd/" is not doubled.
TEST(FoldersTest, AppDirFromTheMachineDataFolder) {
  struct Case {
    std::optional<std::string> program_data, xdg, home;
    std::optional<std::string> want;  // nullopt: the error
  } cases[] = {
      {"/pd", "/xdg", "/home/u", "/pd/Tallowmere"},
      {"/pd/", kUnset, kUnset, "/pd/Tallowmere"},
      {"", "/xdg", "/home/u", "/xdg/Tallowmere"},
      {kUnset, kUnset, "/home/u", "/home/u/.local/share/Tallowmere"},
      {"", "", "", kUnset},
      {kUnset, kUnset, kUnset, kUnset},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{"ProgramData", c.program_data}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}});
    auto got = getAppDir();
    const std::string label =
        c.program_data.value_or("<unset>") + " " + c.xdg.value_or("<unset>") + " " + c.home.value_or("<unset>");
    if (!c.want) {
      ASSERT_FALSE(got.has_value()) << label;
      EXPECT_EQ(got.error().What(), "ProgramData environment variable not set");
      EXPECT_EQ(got.error().Cause(), nullptr);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << label;
    EXPECT_EQ(*got, *c.want) << label;
  }
}

TEST(FoldersTest, EnsureDirExistsCreatesParentsWithMode0755) {
  TempDir tmp;
  // A mask of 022 leaves 0755 intact (0755 & ~022 = 0755), while a stricter one such as 077 would
  // turn it into 0700 and fail the mode check.
  const mode_t old_mask = ::umask(022);
  const std::string path = tmp / "a/b/c";
  ASSERT_TRUE(ensureDirExists(path).has_value());
  ASSERT_TRUE(ensureDirExists(path).has_value()) << "an existing folder is success";
  ::umask(old_mask);
  // The parents are checked too, since a missing level must get the same mode as the last one.
  for (const std::string& dir : {tmp / "a", tmp / "a/b", path}) {
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u) << dir;
  }
}

TEST(FoldersTest, EnsureDirExistsUnderARegularFile) {
  TempDir tmp;
  testing::WriteFile(tmp / "file", "x");
  // Both paths fail at the same place: the message quotes the full path asked for, but its mkdir
  // part names the regular file that blocks the way.
  for (const std::string& path : {tmp / "file", tmp / "file/sub/deeper"}) {
    auto made = ensureDirExists(path);
    ASSERT_FALSE(made.has_value()) << path;
    EXPECT_EQ(made.error().What(),
              "failed to create directory '" + path + "': mkdir " + (tmp / "file") + ": Not a directory");
    ASSERT_NE(made.error().Cause(), nullptr);
  }
  auto empty = ensureDirExists("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().What(), "failed to create directory '': mkdir : No such file or directory");
}

TEST(FoldersTest, SubDirsAreCreated) {
  TempDir tmp;
  ScopedEnv env({{"ProgramData", tmp.path()}});
  auto logs = getSubDir("logs");
  ASSERT_TRUE(logs.has_value()) << logs.error().What();
  EXPECT_EQ(*logs, tmp / "Tallowmere/logs");
  auto tool = getThirdPartySubDir("platform-tools");
  ASSERT_TRUE(tool.has_value()) << tool.error().What();
  EXPECT_EQ(*tool, tmp / "Tallowmere/3rdparty/platform-tools");
  // The exact listings show that the two calls create nothing besides the folders asked for.
  EXPECT_EQ(testing::ListDir(tmp / "Tallowmere"), (std::vector<std::string>{"3rdparty", "logs"}));
  EXPECT_EQ(testing::ListDir(tmp / "Tallowmere/3rdparty"), (std::vector<std::string>{"platform-tools"}));
}

TEST(FoldersTest, SubDirErrorsPassThroughUnchanged) {
  {
    ScopedEnv env({{"ProgramData", kUnset}, {"XDG_DATA_HOME", kUnset}, {"HOME", kUnset}});
    for (auto got : {getSubDir("logs"), getThirdPartySubDir("tesseract")}) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().What(), "ProgramData environment variable not set");
    }
  }
  TempDir tmp;
  testing::WriteFile(tmp / "file", "x");
  ScopedEnv env({{"ProgramData", tmp / "file"}});
  auto logs = getSubDir("logs");
  ASSERT_FALSE(logs.has_value());
  EXPECT_EQ(logs.error().What(), "failed to create directory '" + (tmp / "file/Tallowmere/logs") + "': mkdir " +
                                     (tmp / "file") + ": Not a directory");
  // The error names "3rdparty", not "tesseract": the outer level is created first, and its failure
  // ends the call.
  auto tool = getThirdPartySubDir("tesseract");
  ASSERT_FALSE(tool.has_value());
  EXPECT_EQ(tool.error().What(), "failed to create directory '" + (tmp / "file/Tallowmere/3rdparty") + "': mkdir " +
                                     (tmp / "file") + ": Not a directory");
}

}  // namespace
}  // namespace internal::utils
