#include "internal/platform/system/known_folders.h"

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include "base/testing/env.h"

namespace platform::system {
namespace {

using base::testing::ScopedEnv;
constexpr std::nullopt_t kUnset = std::nullopt;

struct Case {
  std::optional<std::string> primary, xdg, home;
  std::optional<std::string> want;  // nullopt: an error
};

void RunTable(const char* primary, const char* xdg, base::Result<std::string> (*dir)(), const char* home_suffix) {
  const std::string fallback = std::string("/home/u") + home_suffix;
  const Case cases[] = {
      {"/pd", "/xdg", "/home/u", "/pd"},
      {"/pd", kUnset, kUnset, "/pd"},
      {"", "/xdg", "/home/u", "/xdg"},
      {kUnset, "/xdg", "/home/u", "/xdg"},
      {"", "", "/home/u", fallback},
      {kUnset, kUnset, "/home/u", fallback},
      {"", "", "", kUnset},
      {kUnset, kUnset, kUnset, kUnset},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{primary, c.primary}, {xdg, c.xdg}, {"HOME", c.home}});
    auto got = dir();
    const std::string label = std::string(primary) + "=" + c.primary.value_or("<unset>") + " " + xdg + "=" +
                              c.xdg.value_or("<unset>") + " HOME=" + c.home.value_or("<unset>");
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << label;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << label << ": " << got.error().What();
    EXPECT_EQ(*got, *c.want) << label;
  }
}

TEST(KnownFoldersTest, MachineDataDirFallbacks) {
  RunTable("ProgramData", "XDG_DATA_HOME", &MachineDataDir, "/.local/share");
}

TEST(KnownFoldersTest, RoamingDataDirFallbacks) { RunTable("APPDATA", "XDG_CONFIG_HOME", &RoamingDataDir, "/.config"); }

TEST(KnownFoldersTest, TempDir) {
  {
    ScopedEnv env({{"TMPDIR", "/var/tmp/x"}});
    EXPECT_EQ(TempDir().value(), "/var/tmp/x");
  }
  for (auto value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv env({{"TMPDIR", value}});
    EXPECT_EQ(TempDir().value(), "/tmp");
  }
}

}  // namespace
}  // namespace platform::system
