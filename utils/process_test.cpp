#include "utils/process.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace utils {
namespace {

using Kind = base::ProcessStream::Kind;

TEST(ExecuteProcessTest, StreamsFollowTheConsoleSetting) {
  auto quiet = ExecuteProcess("/bin/true", false, true, false, {"a", "b"});
  EXPECT_EQ(quiet.Path(), "/bin/true");
  EXPECT_EQ(quiet.Args(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(quiet.HideWindow());
  EXPECT_EQ(quiet.Stdin().kind(), Kind::kNull);
  EXPECT_EQ(quiet.Stdout().kind(), Kind::kNull);
  EXPECT_EQ(quiet.Stderr().kind(), Kind::kNull);
  EXPECT_FALSE(quiet.Started()) << "built, not started";

  auto console = ExecuteProcess("/bin/true", true, false, true, {});
  EXPECT_FALSE(console.HideWindow());
  EXPECT_EQ(console.Stdin().kind(), Kind::kNull);
  EXPECT_EQ(console.Stdout().kind(), Kind::kInherit);
  EXPECT_EQ(console.Stderr().kind(), Kind::kInherit);
}

// The child's own process id and process group, as it sees them.
std::pair<std::string, std::string> PidAndGroup(bool new_group) {
  auto cmd = ExecuteProcess("/bin/sh", false, true, new_group, {"-c", "set -- $(cat /proc/$$/stat); echo $1 $5"});
  cmd.SetStdout(base::ProcessStream::Capture());
  auto out = cmd.Output();
  EXPECT_TRUE(out) << (out ? "" : out.error().What());
  std::string pid, group;
  std::istringstream(out ? *out : "") >> pid >> group;
  return {pid, group};
}

TEST(ExecuteProcessTest, NewProcessGroupAndCapturedOutput) {
  auto [pid, group] = PidAndGroup(true);
  EXPECT_FALSE(pid.empty());
  EXPECT_EQ(pid, group) << "the child leads its own group";
  auto [pid2, group2] = PidAndGroup(false);
  EXPECT_NE(pid2, group2) << "the child stays in ours";
}

}  // namespace
}  // namespace utils
