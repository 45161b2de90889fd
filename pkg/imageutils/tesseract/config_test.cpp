/*
 * Checks the contents of the five presets and how their lookup shares and copies them. A table
 * states what each name must yield, both through NewConfigWithFilter, which copies, and through
 * FindPreset, which points at the one shared record. Later cases change a copy, by ConfigBuilder
 * and directly, and check that the shared record keeps its values, since a change there would show
 * in later copies.
 */
#include "pkg/imageutils/tesseract/config.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace imageutils::tesseract {
namespace {

using Vars = std::map<std::string, std::string>;

// The expected options of one preset; the engine mode is the same for all and is checked in the
// loop. The variables are compared as a whole map, so a preset without a white list must have no
// "tessedit_char_whitelist" entry at all, not an empty one.
struct PresetCase {
  const char* name;
  int psm;
  const char* whitelist;
  Vars variables;
};

TEST(PresetsTest, EachPresetHoldsItsOptions) {
  const PresetCase cases[] = {
      {"NONE",
       3,
       "",
       {{"tessedit_zero_rejection", "false"},
        {"tessedit_minimal_confidence", "60"},
        {"tessedit_certainty_threshold", "60"}}},
      {"NUMBER",
       7,
       "0123456789,.",
       {{"tessedit_char_whitelist", "0123456789,."},
        {"tessedit_zero_rejection", "false"},
        {"tessedit_minimal_confidence", "80"},
        {"tessedit_certainty_threshold", "80"}}},
      // The numeric presets keep the comma and the blank that the text
      // filters need to tell numbers apart.
      {"INTEGER_ONLY",
       7,
       "0123456789, -",
       {{"tessedit_char_whitelist", "0123456789, -"},
        {"tessedit_zero_rejection", "false"},
        {"tessedit_minimal_confidence", "80"},
        {"tessedit_certainty_threshold", "80"}}},
      {"FLOAT_ONLY",
       7,
       "0123456789., -",
       {{"tessedit_char_whitelist", "0123456789., -"},
        {"tessedit_zero_rejection", "false"},
        {"tessedit_minimal_confidence", "80"},
        {"tessedit_certainty_threshold", "80"}}},
      {"PATTERN",
       7,
       "",
       {{"tessedit_zero_rejection", "false"},
        {"tessedit_minimal_confidence", "60"},
        {"tessedit_certainty_threshold", "60"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OCRConfig config = NewConfigWithFilter(c.name);
    EXPECT_EQ(config.OEM, 3);
    EXPECT_EQ(config.PSM, c.psm);
    EXPECT_TRUE(config.Configs.empty());
    EXPECT_EQ(config.WhiteList, c.whitelist);
    EXPECT_EQ(config.Variables, c.variables);
    EXPECT_EQ(config.Filter, c.name);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(FindPreset(c.name), nullptr);
    EXPECT_EQ(*FindPreset(c.name), config);
  }
}

// Names match exactly and by case, so "none" is as unknown as "TEXT": FindPreset gives null, and
// NewConfigWithFilter falls back to "NONE".
TEST(PresetsTest, OtherNamesGiveTheGeneralPreset) {
  for (const char* name : {"", "none", "number", "TEXT", "digits"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindPreset(name), nullptr);
    EXPECT_EQ(NewConfigWithFilter(name), *FindPreset("NONE"));
  }
}

// Compares addresses, not contents: two lookups must reach the same record.
TEST(PresetsTest, FindPresetGivesTheSharedRecord) { EXPECT_EQ(FindPreset("PATTERN"), FindPreset("PATTERN")); }

TEST(PresetsTest, CopiesAreIndependentOfThePreset) {
  OCRConfig copy = NewConfigWithFilter("FLOAT_ONLY");
  // The builder holds a pointer to the copy, so the change outlasts this temporary.
  ConfigBuilder(copy).WithConfidence(85);
  copy.Configs.push_back("tsv");
  copy.Variables["extra"] = "1";

  EXPECT_EQ(copy.Variables["tessedit_minimal_confidence"], "85");
  EXPECT_EQ(copy.Variables["tessedit_certainty_threshold"], "85");
  const OCRConfig& preset = *FindPreset("FLOAT_ONLY");
  EXPECT_EQ(preset.Variables.at("tessedit_minimal_confidence"), "80");
  EXPECT_EQ(preset.Variables.at("tessedit_certainty_threshold"), "80");
  EXPECT_TRUE(preset.Configs.empty());
  EXPECT_EQ(preset.Variables.count("extra"), 0u);
  // A copy taken after the changes still starts from the preset's own values.
  EXPECT_EQ(NewConfigWithFilter("FLOAT_ONLY"), preset);
}

TEST(ConfigBuilderTest, ChainsAndReplacesBothConfidenceVariables) {
  OCRConfig config = NewConfigWithFilter("NONE");
  ConfigBuilder builder(config);
  // The call returns the builder itself, so the second value replaces the first: 85, then 90.
  EXPECT_EQ(&builder.WithConfidence(85).WithConfidence(90), &builder);
  EXPECT_EQ(&builder.Config(), &config);
  EXPECT_EQ(config.Variables["tessedit_minimal_confidence"], "90");
  EXPECT_EQ(config.Variables["tessedit_certainty_threshold"], "90");
  // Still three entries, the zero rejection and the two confidences: the builder overwrote keys
  // and added none.
  EXPECT_EQ(config.Variables.size(), 3u);
}

}  // namespace
}  // namespace imageutils::tesseract
