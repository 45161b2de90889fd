#include "internal/platform/system/registry.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/env.h"

namespace platform::system {
namespace {

TEST(Registry, ReadsTextValuesRegardlessOfCase) {
  base::testing::TempDir dir;
  const std::string file = dir.path() + "/registry.json";
  std::ofstream(file) << R"({"Software\\Tallowmere": {"InstallPath": "/opt/t", "Count": 3}})";
  auto key = RegistryKey::OpenIn(file, "SOFTWARE\\tallowmere");
  ASSERT_TRUE(key) << key.error().What();
  EXPECT_EQ(*key->GetStringValue("installpath"), "/opt/t");
  EXPECT_FALSE(key->GetStringValue("Count"));    // not text
  EXPECT_FALSE(key->GetStringValue("Missing"));
  EXPECT_FALSE(RegistryKey::OpenIn(file, "Software\\Other"));
  EXPECT_FALSE(RegistryKey::OpenIn(dir.path() + "/none.json", "Software\\Tallowmere"));
  std::ofstream(dir.path() + "/bad.json") << "[1]";
  EXPECT_FALSE(RegistryKey::OpenIn(dir.path() + "/bad.json", "Software\\Tallowmere"));
}

TEST(Registry, HivesFollowTheDataFolders) {
  base::testing::TempDir dir;
  base::testing::ScopedEnv appdata("APPDATA", dir.path() + "/user");
  base::testing::ScopedEnv program_data("ProgramData", dir.path() + "/machine");
  EXPECT_EQ(*RegistryFile(RegistryHive::kCurrentUser), dir.path() + "/user/registry.json");
  EXPECT_EQ(*RegistryFile(RegistryHive::kLocalMachine), dir.path() + "/machine/registry.json");
}

}  // namespace
}  // namespace platform::system
