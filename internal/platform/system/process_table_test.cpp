#include "internal/platform/system/process_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform::system {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A process table laid out like /proc: numbered folders with an "exe" link.
class FakeProc : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("proc_table_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void AddProcess(const std::string& pid, const std::string& exe_target) {
    fs::create_directories(root_ / pid);
    if (!exe_target.empty()) fs::create_symlink(exe_target, root_ / pid / "exe");
  }

  fs::path root_;
};

TEST_F(FakeProc, ListsNumberedEntriesInAscendingOrder) {
  AddProcess("300", "/usr/bin/a");
  AddProcess("7", "/usr/bin/b");
  AddProcess("42", "/usr/bin/c");
  fs::create_directories(root_ / "self");
  fs::create_directories(root_ / "12x");
  std::ofstream(root_ / "uptime") << "1 2\n";

  auto pids = ListProcessIds(root_.string());
  ASSERT_TRUE(pids) << pids.error().What();
  EXPECT_THAT(*pids, ElementsAre(7, 42, 300));
}

TEST_F(FakeProc, SeesEveryProcessBeyondAThousand) {
  for (int pid = 1; pid <= 1100; ++pid) ASSERT_EQ(::mkdir((root_ / std::to_string(pid)).c_str(), 0755), 0);
  auto pids = ListProcessIds(root_.string());
  ASSERT_TRUE(pids) << pids.error().What();
  EXPECT_EQ(pids->size(), 1100u);
  EXPECT_EQ(pids->back(), 1100);
}

TEST_F(FakeProc, NamesAreTheExecutableBaseName) {
  struct Case {
    std::string target;
    std::string name;
  };
  const Case cases[] = {
      {"/opt/tools/Notepad2", "Notepad2"},
      {"/opt/tools/tool.exe", "tool.exe"},
      {"/usr/bin/editor (deleted)", "editor"},
      {"relative", "relative"},
  };
  int pid = 100;
  for (const auto& c : cases) {
    AddProcess(std::to_string(pid), c.target);
    auto name = ReadProcessName(pid, root_.string());
    ASSERT_TRUE(name) << c.target << ": " << name.error().error.What();
    EXPECT_EQ(*name, c.name) << c.target;
    ++pid;
  }
}

TEST_F(FakeProc, AProcessWhoseExecutableCannotBeReadIsNotAccessible) {
  auto gone = ReadProcessName(555, root_.string());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().failure, NameFailure::kNoAccess);

  AddProcess("2", "");  // a kernel thread: no executable
  auto kernel = ReadProcessName(2, root_.string());
  ASSERT_FALSE(kernel);
  EXPECT_EQ(kernel.error().failure, NameFailure::kNoAccess);
  EXPECT_EQ(kernel.error().error.What(), "No such file or directory");

  AddProcess("3", "/");
  auto nameless = ReadProcessName(3, root_.string());
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().failure, NameFailure::kNoName);
}

TEST(ProcessTable, FindsThisProcessByItsExecutable) {
  auto pids = ListProcessIds();
  ASSERT_TRUE(pids) << pids.error().What();
  EXPECT_THAT(*pids, ::testing::Contains(::getpid()));
  auto name = ReadProcessName(::getpid());
  ASSERT_TRUE(name) << name.error().error.What();
  EXPECT_EQ(*name, fs::read_symlink("/proc/self/exe").filename().string());
}

TEST(ProcessTable, AnUnreadableFolderFails) {
  auto pids = ListProcessIds("/nonexistent/proc");
  ASSERT_FALSE(pids);
  EXPECT_THAT(pids.error().What(), ::testing::StartsWith("failed to read /nonexistent/proc: "));
}

}  // namespace
}  // namespace platform::system
