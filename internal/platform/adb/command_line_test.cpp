/*
 * Checks quoting, command building, the service length limit and text splitting by their exact
 * results. Quoted words are also read back through testing::ShellWords, so the quoting is tested
 * by its meaning as well as its spelling. The splitting tests check properties of the pieces over
 * several budgets, then pin down short, empty and "%s" cases.
 */
#include "internal/platform/adb/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/platform/adb/testing/shell_words.h"

namespace platform::adb {
namespace {

TEST(QuoteArgTest, QuotesAllButPlainWords) {
  struct Case {
    std::string arg;
    std::string want;
  };
  // The words left bare cover each permitted punctuation character; the empty word needs quotes,
  // or it would vanish from the command line.
  const Case cases[] = {
      {"1280", "1280"},
      {"com.example.app", "com.example.app"},
      {"-p", "-p"},
      {"a@b%c+d=e:f,g.h/i-j_k", "a@b%c+d=e:f,g.h/i-j_k"},
      {"", "''"},
      {"hello world", "'hello world'"},
      {"it's", "'it'\\''s'"},
      {"a;b", "'a;b'"},
      {"$HOME", "'$HOME'"},
      {"line\nbreak", "'line\nbreak'"},
      {"\"x\"", "'\"x\"'"},
      {"`id`", "'`id`'"},
      {"café", "'café'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteArg(c.arg), c.want) << c.arg;
    // The device's shell reads it back as exactly that one word.
    EXPECT_THAT(testing::ShellWords(QuoteArg(c.arg)), ::testing::ElementsAre(c.arg)) << c.arg;
  }
}

TEST(BuildCommandLineTest, WordThenQuotedArguments) {
  EXPECT_EQ(BuildCommandLine("input", {"tap", "10", "20"}).value(), "input tap 10 20");
  EXPECT_EQ(BuildCommandLine("input", {"text", "hello world"}).value(), "input text 'hello world'");
  EXPECT_EQ(BuildCommandLine("screencap", {}).value(), "screencap");
}

TEST(BuildCommandLineTest, RefusesAnEmptyOrBlankCommand) {
  for (std::string word : {"", " ", "\t\n"}) {
    auto line = BuildCommandLine(word, {"x"});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().What(), "command cannot be empty");
  }
}

TEST(ExecServiceTest, StaysBelowWhatTheServerTakes) {
  // The prefix takes 5 bytes, so this is 4090 letters and the service string is exactly 4095
  // bytes; one more letter makes the 4096 refused below.
  std::string longest(kMaxServiceLength - kExecService.size(), 'a');
  EXPECT_EQ(ExecService(longest).value(), "exec:" + longest);
  auto too_long = ExecService(longest + "a");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().What(), "command too long for the ADB server: 4096 bytes, at most 4095 allowed");
}

// Whether the cut before `at` splits a UTF-8 character.
bool InsideCharacter(const std::string& text, size_t at) {
  // The end of the text counts as a clean boundary, and the size check keeps the index in range.
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
}

TEST(SplitTextTest, PiecesTypeTheSameTextWithinTheBudget) {
  std::string text;
  // Each repeat is 18 bytes and mixes "%s", a single quote and characters of two, three and four
  // bytes. The 7200 bytes in total exceed even the largest budget, so every budget forces cuts.
  for (int i = 0; i < 400; ++i) text += "ab%s'é€😀;$\n ";
  for (size_t budget : {8u, 9u, 10u, 17u, 64u, 4079u}) {
    auto pieces = SplitText(text, budget);
    std::string joined;
    for (const auto& piece : pieces) {
      ASSERT_FALSE(piece.empty());
      EXPECT_LE(QuoteArg(piece).size(), budget);
      // Offset in the whole text where this piece ends, valid because the pieces so far should
      // join into its beginning. The last piece is skipped below, as no character follows its cut.
      size_t cut = joined.size() + piece.size();
      joined += piece;
      if (cut == text.size()) continue;
      EXPECT_FALSE(InsideCharacter(text, cut)) << "budget " << budget << " cut " << cut;
      EXPECT_FALSE(text[cut - 1] == '%' && text[cut] == 's') << "budget " << budget << " cut " << cut;
    }
    EXPECT_EQ(joined, text) << "budget " << budget;
  }
}

TEST(SplitTextTest, ShortAndEmptyTextsStayWhole) {
  EXPECT_THAT(SplitText("hello world", 4079), ::testing::ElementsAre("hello world"));
  EXPECT_THAT(SplitText("", 4079), ::testing::ElementsAre(""));
}

TEST(SplitTextTest, NeverCutsBetweenPercentAndS) {
  // With room for "'aaa%'" the cut would fall right after the "%".
  EXPECT_THAT(SplitText("aaa%sb", 6), ::testing::ElementsAre("aaa", "%sb"));
}

}  // namespace
}  // namespace platform::adb
