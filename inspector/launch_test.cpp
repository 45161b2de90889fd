/*
 * Tests the path from arguments to configuration: option parsing, reading the token from a stream,
 * opening sealed tokens and the development set-up. ConfigTest seals its own tokens with a fixed
 * key and passes the same key to parseConfig, so the tests do not depend on the default key.
 * Environment variables are set through ScopedEnv objects, whose scopes keep one case's settings
 * out of the next. The recorded log lets tests check what was, and was not, written.
 */
#include "inspector/launch.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/testing/env.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

using base::testing::ScopedEnv;
using base::testing::TempDir;

TEST(CommandLine, Table) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> token;  // nullopt: the process ends
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{}, "", 0},
      {{"--config-token", "TOKEN"}, "TOKEN", 0},
      {{"-config-token", "TOKEN"}, "TOKEN", 0},
      {{"--config-token=TOK=EN"}, "TOK=EN", 0},
      {{"-config-token="}, "", 0},
      {{"later", "--config-token", "TOKEN"}, "", 0},  // parsing stops at the first non-option
      {{"--config-token", "A", "extra"}, "A", 0},
      {{"-h"}, std::nullopt, 0},
      {{"-help"}, std::nullopt, 0},
      {{"--help"}, std::nullopt, 0},
      {{"--verbose"}, std::nullopt, 2},
      {{"--config-token"}, std::nullopt, 2},
      {{"---config-token", "x"}, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    // Takes the usage text, which would otherwise clutter the test's own error output; its content
    // is not checked.
    std::FILE* err = std::tmpfile();
    auto parsed = ParseCommandLine(c.args, err);
    std::fclose(err);
    // A fatal check, because the lines below dereference parsed.line whenever a token is expected.
    ASSERT_EQ(parsed.line.has_value(), c.token.has_value()) << fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(parsed.exit_code, c.exit_code) << fmt::format("{}", fmt::join(c.args, " "));
    if (c.token) {
      EXPECT_EQ(parsed.line->config_token, *c.token);
    }
  }
}

TEST(CommandLine, TokenFromStandardInput) {
  std::FILE* in = std::tmpfile();
  std::fputs("SEALED-TOKEN\n", in);
  // After the write the position is at the end, so without this the read would find nothing.
  std::rewind(in);
  auto token = ResolveToken("-", in);
  std::fclose(in);
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, "SEALED-TOKEN");
  // The null stream shows that a literal value is returned without any reading.
  EXPECT_EQ(*ResolveToken("GIVEN", nullptr), "GIVEN");
}

// The logger is made from log, so log must stay declared first. Seal accepts any text, which lets
// a test build a token that opens properly but holds unusable JSON.
struct ConfigTest : ::testing::Test {
  internal::utils::testing::RecordingWriter log;
  internal::utils::Logger logger = log.Logger();
  std::vector<uint8_t> key = std::vector<uint8_t>(32, 0x5a);
  launchtoken::LaunchConfig sample{"/a/adb", "/t/tesseract", "AT", "RT", "https://h", "d", "c"};
  std::string Seal(const std::string& plain) { return *launchtoken::Seal(plain, key); }
};

TEST_F(ConfigTest, DevelopmentSwitchIsExactlyOne) {
  for (const char* value : {"1"}) {
    ScopedEnv env(kDevelopmentVariable, value);
    // None of these tokens could be opened, so success shows that the token was not looked at.
    for (std::string token : {"", "garbage", "!!"}) EXPECT_TRUE(parseConfig(token, logger, key)) << token;
  }
  // Near misses leave the switch off. That is seen from the empty token being refused, which
  // development mode would have accepted.
  for (const char* value : {"true", " 1", "10", "0", ""}) {
    ScopedEnv env(kDevelopmentVariable, value);
    EXPECT_FALSE(parseConfig("", logger, key)) << value;
  }
}

TEST_F(ConfigTest, TokenTable) {
  // A "1" left in the tester's own environment would make every call below succeed.
  ScopedEnv env(kDevelopmentVariable, std::nullopt);
  auto empty = parseConfig("", logger, key);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Cause(), nullptr);

  const std::string good = *launchtoken::SealLaunchConfig(sample, key);
  auto opened = parseConfig(good, logger, key);
  ASSERT_TRUE(opened) << opened.error().What();
  EXPECT_EQ(*opened, sample);

  // Line breaks inside the text are skipped.
  std::string wrapped = good.substr(0, 10) + "\r\n" + good.substr(10, 20) + "\n" + good.substr(30);
  EXPECT_TRUE(parseConfig(wrapped, logger, key));

  // 27 bytes in proper Base64 and text that is not Base64 must give the same message. The error
  // chain is exactly two deep: the wrapper from parseConfig and one cause.
  auto short_one = parseConfig(base::Base64Encode(std::string(27, 'x')), logger, key);
  auto not_base64 = parseConfig("%%%%", logger, key);
  ASSERT_FALSE(short_one);
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(short_one.error().What(), not_base64.error().What());
  ASSERT_NE(short_one.error().Cause(), nullptr);
  EXPECT_EQ(short_one.error().Cause()->Cause(), nullptr);

  std::string unpadded = good;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  // Base64 carries padding only when the byte count is not a multiple of three, so there may be
  // nothing to strip.
  if (unpadded != good) {
    EXPECT_FALSE(parseConfig(unpadded, logger, key));
  }

  std::string bytes = *base::Base64Decode(good);
  // One changed bit in the middle must be enough for the token to be refused.
  bytes[bytes.size() / 2] ^= 1;
  EXPECT_FALSE(parseConfig(base::Base64Encode(bytes), logger, key));
  EXPECT_FALSE(parseConfig(good, logger, std::vector<uint8_t>(32, 1)));  // another key

  struct Json {
    std::string plain;
    bool ok;
  };
  // The seal is valid in each case, so a refusal comes from the JSON alone. Names match in either
  // case, unknown names are ignored and null is accepted, while a wrong type, an array or trailing
  // content is refused.
  for (const auto& c : std::vector<Json>{
           {R"({"base-url":"https://x"})", true},
           {R"({"Base-Url":"https://x","other":1})", true},
           {R"({"base-url":1})", false},
           {"[]", false},
           {"null", true},
           {R"({"base-url":"x"} [])", false},
       }) {
    EXPECT_EQ(bool(parseConfig(Seal(c.plain), logger, key)), c.ok) << c.plain;
  }
  EXPECT_EQ(log.All().find(good), std::string::npos);  // the token is never logged
}

TEST_F(ConfigTest, ProgramSearch) {
  TempDir dir;
  const std::string adb = dir.path() + "/my-adb";
  // An empty file without execute permission is enough, since the search tests only for existence.
  std::ofstream(adb) << "";
  {
    // OS is removed so that no ".exe" is appended, whatever system the test runs on.
    ScopedEnv env({{kDevAdbPathVariable, adb}, {"OS", std::nullopt}});
    EXPECT_EQ(findAdbPath(logger), adb);
  }
  {
    // On Windows ".exe" is appended (case-sensitive test of the ending).
    std::ofstream(adb + ".EXE.exe") << "";
    ScopedEnv env({{kDevAdbPathVariable, adb + ".EXE"}, {"OS", "Windows_NT"}});
    EXPECT_EQ(findAdbPath(logger), adb + ".EXE.exe");
  }
  {
    // A folder at a candidate counts.
    ScopedEnv env({{kDevAdbPathVariable, dir.path()}, {"OS", std::nullopt}});
    EXPECT_EQ(findAdbPath(logger), dir.path());
  }
  {
    ScopedEnv env({{kDevTesseractPathVariable, adb}});
    EXPECT_EQ(findTesseractPath(logger), adb);
  }
}

TEST_F(ConfigTest, DevelopmentBaseAddress) {
  {
    ScopedEnv env(kDevBaseUrlVariable, "https://dev.example.test");
    EXPECT_EQ(getDevelopmentBaseUrl(logger), "https://dev.example.test");
    EXPECT_TRUE(log.Has("Using the development base address"));
  }
  ScopedEnv env(kDevBaseUrlVariable, std::nullopt);
  // The log already holds the message from the block above, so silence can only be shown by an
  // unchanged line count.
  const size_t before = log.Lines().size();
  EXPECT_EQ(getDevelopmentBaseUrl(logger), "");
  EXPECT_EQ(log.Lines().size(), before);
}

}  // namespace
}  // namespace inspector
