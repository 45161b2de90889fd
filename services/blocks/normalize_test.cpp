#include <gtest/gtest.h>

#include "services/blocks/test_maps.h"
#include "services/blocks/validate_node_config.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::MapFromJson;

TEST(ShouldConvertToNumberTest, Table) {
  struct Row {
    std::string_view key;
    std::string_view text;
    bool want;
  };
  const Row rows[] = {
      {"delay", "1500", true},     {"delay", "1e3", true},    {"delay", "+5", true},     {"delay", "0.5", true},
      {"delay", "0", true},        {"delay", "1E3", true},    {"delay", ".5", true},     {"delay", "٣", false},
      {"delay", "-5", false},      {"delay", "007", false},   {"delay", "00", false},    {"delay", "e5", false},
      {"delay", "5e", false},      {"delay", "1/2", false},   {"delay", "1_000", false}, {"delay", " 5", false},
      {"delay", "5 ", false},      {"delay", "inf", false},   {"delay", "NaN", false},   {"delay", "0x10", false},
      {"delay", "", false},        {"delay", "1e999", false}, {"delay", "1,5", false},   {"delay", "abc", false},
      {"label", "42", false},      {"text", "1", false},      {"name", "1", false},      {"title", "1", false},
      {"description", "1", false}, {"pattern", "1", false},   {"message", "1", false},   {"appName", "1", false},
      {"key", "1", false},         {"Label", "42", true},     {"value", "3", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shouldConvertToNumber(row.key, row.text), row.want) << row.key << " " << row.text;
  }
}

TEST(NormalizeConfigDataTest, NumbersTextsAndLists) {
  types::ValueMap in =
      MapFromJson(R"({"duration":"500","label":"7","x":{"value":"3","label":"8","inner":{"delay":"+2"}},)"
                  R"("modifiers":["1","ctrl"],"flag":true,"none":null,"ratio":0.5,"text":"12","code":"007"})");
  types::ValueMap out = normalizeConfigData(in);
  EXPECT_TRUE(out.at("duration").IsFloat());
  EXPECT_EQ(Canonical(types::Value(out)),
            test_maps::CanonicalJson(
                R"({"duration":500,"label":"7","x":{"value":3,"label":"8","inner":{"delay":2}},)"
                R"("modifiers":["1","ctrl"],"flag":true,"none":null,"ratio":0.5,"text":"12","code":"007"})"));
}

}  // namespace
}  // namespace blocks
