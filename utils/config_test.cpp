#include "utils/config.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"

namespace utils {
namespace {

using base::testing::ReadAll;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kFull = R"(
BaseUrl: api.example.test
Debug: true
LogLevel: debug
Cognito:
  UserPoolId: pool-1
  ClientId: client-1
  Domain: auth.example.test
  RedirectSignIn: https://example.test/oauth2/google/callback
  RedirectSignOut: https://example.test/oauth2/google/signout
  AuthUrl: cognito.example.test
  Region: eu-west-1
Sentry:
  Dsn: https://key@reports.example.test/7
  Enabled: true
  Environment: staging
  Version: 1.0.9
)";

TEST(LoadConfigTest, EveryKey) {
  auto c = LoadConfigFrom(kFull);
  ASSERT_TRUE(c) << c.error().What();
  EXPECT_EQ(c->BaseUrl, "api.example.test");
  EXPECT_TRUE(c->Debug);
  EXPECT_EQ(c->LogLevel, "debug");
  EXPECT_EQ(c->Cognito.UserPoolId, "pool-1");
  EXPECT_EQ(c->Cognito.ClientId, "client-1");
  EXPECT_EQ(c->Cognito.Domain, "auth.example.test");
  EXPECT_EQ(c->Cognito.RedirectSignIn, "https://example.test/oauth2/google/callback");
  EXPECT_EQ(c->Cognito.RedirectSignOut, "https://example.test/oauth2/google/signout");
  EXPECT_EQ(c->Cognito.AuthUrl, "cognito.example.test");
  EXPECT_EQ(c->Cognito.Region, "eu-west-1");
  EXPECT_EQ(c->Sentry.DSN, "https://key@reports.example.test/7");
  EXPECT_TRUE(c->Sentry.Enabled);
  EXPECT_EQ(c->Sentry.Environment, "staging");
  EXPECT_EQ(c->Sentry.Version, "1.0.9");
}

TEST(LoadConfigTest, Table) {
  struct Case {
    const char* name;
    const char* yaml;
    // Either the error's beginning, or checks on the record.
    const char* error;
    std::function<void(const AppConfig&)> check;
  };
  const Case cases[] = {
      {"keys in any letter case",
       "baseurl: h1\nDEBUG: yes\ncognito:\n  clientid: c\n  REGION: r\nSENTRY:\n  dsn: d\n  eNaBlEd: true\n", nullptr,
       [](const AppConfig& c) {
         EXPECT_EQ(c.BaseUrl, "h1");
         EXPECT_TRUE(c.Debug);
         EXPECT_EQ(c.Cognito.ClientId, "c");
         EXPECT_EQ(c.Cognito.Region, "r");
         EXPECT_EQ(c.Sentry.DSN, "d");
         EXPECT_TRUE(c.Sentry.Enabled);
       }},
      {"a later key of another case wins", "BaseUrl: first\nbaseurl: second\n", nullptr,
       [](const AppConfig& c) { EXPECT_EQ(c.BaseUrl, "second"); }},
      {"missing keys stay empty", "Cognito:\n  ClientId: c\n", nullptr,
       [](const AppConfig& c) {
         EXPECT_EQ(c.BaseUrl, "");
         EXPECT_FALSE(c.Debug);
         EXPECT_EQ(c.LogLevel, "");
         EXPECT_EQ(c.Cognito.Domain, "");
         EXPECT_EQ(c.Sentry.DSN, "");
         EXPECT_FALSE(c.Sentry.Enabled);
         EXPECT_EQ(c.Sentry.Version, "");
       }},
      {"an empty file", "", nullptr, [](const AppConfig& c) { EXPECT_EQ(c.BaseUrl, ""); }},
      {"empty values count as missing", "Debug:\nCognito:\nBaseUrl: ~\n", nullptr,
       [](const AppConfig& c) {
         EXPECT_FALSE(c.Debug);
         EXPECT_EQ(c.BaseUrl, "");
       }},
      {"unknown keys are ignored", "Extra: 1\nList: [1, 2]\nSentry:\n  Other: {a: b}\n  Version: 2\n", nullptr,
       [](const AppConfig& c) { EXPECT_EQ(c.Sentry.Version, "2"); }},
      {"numbers read as text", "BaseUrl: 8443\nSentry:\n  Version: 1.10\n", nullptr,
       [](const AppConfig& c) {
         EXPECT_EQ(c.BaseUrl, "8443");
         EXPECT_EQ(c.Sentry.Version, "1.10");
       }},
      {"a bool that is not one", "Debug: 7\n", "failed to decode env.yaml: 'Debug' expected a bool, got the text \"7\"",
       nullptr},
      {"a nested bool", "Sentry:\n  Enabled: maybe\n",
       "failed to decode env.yaml: 'Sentry.Enabled' expected a bool, got the text \"maybe\"", nullptr},
      {"a section that is text", "Cognito: none\n",
       "failed to decode env.yaml: 'Cognito' expected a map, got the text \"none\"", nullptr},
      {"a text that is a list", "BaseUrl: [a, b]\n", "failed to decode env.yaml: 'BaseUrl' expected a text, got a list",
       nullptr},
      {"a text that is a map", "Cognito:\n  Domain: {a: b}\n",
       "failed to decode env.yaml: 'Cognito.Domain' expected a text, got a map", nullptr},
      {"a document that is not a map", "- a\n- b\n", "failed to decode env.yaml: 'env.yaml' expected a map, got a list",
       nullptr},
      {"bad YAML", "BaseUrl: [unclosed\n", "failed to parse env.yaml: ", nullptr},
      {"bad indentation", "Cognito:\n  ClientId: a\n Region: b\n", "failed to parse env.yaml: ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = LoadConfigFrom(c.yaml);
    if (c.error != nullptr) {
      ASSERT_FALSE(got);
      EXPECT_THAT(got.error().What(), StartsWith(c.error));
      continue;
    }
    ASSERT_TRUE(got) << got.error().What();
    c.check(*got);
  }
}

TEST(LoadConfigTest, TheBuiltInFileDecodes) {
  auto c = LoadConfig();
  ASSERT_TRUE(c) << c.error().What();
  EXPECT_FALSE(c->BaseUrl.empty());
}

TEST(StoreConfigTest, StoresOrPrintsTheFailure) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  AppConfig config;
  config.BaseUrl = "stored.example.test";
  EXPECT_EQ(StoreConfig(config, out), 0);
  EXPECT_EQ(Config().BaseUrl, "stored.example.test");
  EXPECT_EQ(ReadAll(out), "");

  EXPECT_EQ(StoreConfig(base::Fail("failed to parse env.yaml: boom"), out), 1);
  EXPECT_EQ(ReadAll(out), "Failed to load config: failed to parse env.yaml: boom\n");
  EXPECT_EQ(Config().BaseUrl, "stored.example.test");
  std::fclose(out);
}

// The real exit: bad settings end the process with code 1 and exactly one
// line on standard output.
TEST(InitDeathTest, BadSettingsExitWithCodeOneAndOneLine) {
  // The default style forks, so the child writes where this test reads.
  base::testing::TempDir dir;
  const std::string path = dir / "stdout.txt";
  const char* bad = "Debug: [\n";
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(99);
        InitFrom(bad);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string text = base::testing::ReadFile(path);
  auto expected = LoadConfigFrom(bad);
  ASSERT_FALSE(expected);
  EXPECT_EQ(text, "Failed to load config: " + expected.error().What() + "\n");
  EXPECT_THAT(text, StartsWith("Failed to load config: failed to parse env.yaml: "));
}

TEST(InitDeathTest, GoodSettingsDoNotExit) {
  InitFrom("BaseUrl: good.example.test\n");
  EXPECT_EQ(Config().BaseUrl, "good.example.test");
}

}  // namespace
}  // namespace utils
