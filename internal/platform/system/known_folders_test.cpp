#include "internal/platform/system/known_folders.h"

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace platform::system {
namespace {

// Sets (or, with nullopt, unsets) variables for one case and restores them.
class ScopedEnv {
 public:
  struct Var {
    std::string name;
    std::optional<std::string> value;
  };
  explicit ScopedEnv(std::initializer_list<Var> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      Set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

constexpr std::nullopt_t kUnset = std::nullopt;

struct Case {
  std::optional<std::string> primary, xdg, home;
  std::optional<std::string> want;  // nullopt: an error
};

void RunTable(const char* primary, const char* xdg, base::Result<std::string> (*dir)(),
              const char* home_suffix) {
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

TEST(KnownFoldersTest, RoamingDataDirFallbacks) {
  RunTable("APPDATA", "XDG_CONFIG_HOME", &RoamingDataDir, "/.config");
}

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
