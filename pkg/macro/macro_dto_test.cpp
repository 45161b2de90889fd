/*
 * Checks what DecodeMacro accepts, what it refuses and the exact wording of its errors. Small JSON
 * documents are written out in place, decoded, and compared field by field. Documents expected to
 * decode go through MustDecode, which reports a failure together with the text; the refusals call
 * DecodeMacro directly and compare the message. The cases cover key matching, duplicates, nulls,
 * number kinds and nesting depth, the rules that other code reading a MacroDTO depends on.
 */
#include "pkg/macro/macro_dto.h"

#include <string>

#include <gtest/gtest.h>

namespace macro {
namespace {

// On failure this records the error and returns an empty macro, so the calling test goes on; tests
// that index into a list assert its size first. The message, with its call to error(), is
// evaluated only when the expectation fails.
MacroDTO MustDecode(std::string_view text) {
  auto macro = DecodeMacro(text);
  EXPECT_TRUE(macro.has_value()) << text << ": " << macro.error().What();
  if (!macro) return {};
  return std::move(*macro);
}

// A document whose one static value is nested `levels` containers deep in
// total, the document's own object and lists included.
std::string NestedValueDocument(int levels) {
  // {"commands":[{"properties":[{"resolver_context":{"value": ... }}]}]}
  // opens six containers before the value.
  constexpr int kAround = 6;
  // Must not be negative, since it becomes a string length: pass at least 6 levels. For 512 levels
  // it gives 506 brackets.
  int inner = levels - kAround;
  return R"({"commands":[{"properties":[{"resolver_context":{"value":)" + std::string(inner, '[') +
         std::string(inner, ']') + "}}]}]}";
}

TEST(DecodeMacroTest, NullAndEmptyDocuments) {
  // A bare null, with or without blanks around it, decodes to the same empty macro as an empty
  // object.
  for (std::string_view text : {"null", " \n null\t", "{}"}) {
    MacroDTO macro = MustDecode(text);
    EXPECT_EQ(macro.Name, "");
    EXPECT_EQ(macro.DeviceType, "");
    EXPECT_TRUE(macro.Commands.empty());
    EXPECT_TRUE(macro.Assets.empty());
    EXPECT_TRUE(macro.Subroutines.empty());
  }
}

TEST(DecodeMacroTest, Failures) {
  struct Case {
    std::string_view text;
    std::string_view error;  // exact, or a prefix when it ends in "..."
  };
  // Messages name the innermost record and field, not the full path: a bad "max_retries" is
  // reported under ErrorConfigDTO wherever its command stands. Note that 1.0 is refused as an
  // integer although its value is whole, and that numbers are quoted as the document writes them.
  const Case cases[] = {
      {"[]", "json: cannot read array into MacroDTO (object)"},
      {R"("macro")", "json: cannot read string into MacroDTO (object)"},
      {"5", "json: cannot read number 5 into MacroDTO (object)"},
      {"true", "json: cannot read bool into MacroDTO (object)"},
      {"{} {}", "json: syntax error at byte ..."},
      {"{}x", "json: syntax error at byte ..."},
      {"", "json: syntax error at byte ..."},
      {R"({"name":5})", "json: cannot read number 5 into MacroDTO.name (string)"},
      {R"({"commands":{}})", "json: cannot read object into MacroDTO.commands (array)"},
      {R"({"commands":["click"]})", "json: cannot read string into CommandDTO (object)"},
      {R"({"commands":[{"error_config":{"max_retries":1.5}}]})",
       "json: cannot read number 1.5 into ErrorConfigDTO.max_retries (integer)"},
      {R"({"commands":[{"error_config":{"max_retries":1.0}}]})",
       "json: cannot read number 1.0 into ErrorConfigDTO.max_retries (integer)"},
      {R"({"commands":[{"error_config":{"max_retries":"1"}}]})",
       "json: cannot read string into ErrorConfigDTO.max_retries (integer)"},
      {R"({"commands":[{"error_config":{"retry_delay":0.5}}]})",
       "json: cannot read number 0.5 into ErrorConfigDTO.retry_delay (integer)"},
      {R"({"commands":[{"error_config":[]}]})", "json: cannot read array into ErrorConfigDTO (object)"},
      {R"({"commands":[{"properties":[{"resolver_context":{"source_type":1}}]}]})",
       "json: cannot read number 1 into PropertySource.source_type (string)"},
      {R"({"commands":[{"inputValues":[{"properties":{}}]}]})",
       "json: cannot read object into ArgumentDTO.properties (array)"},
      {R"({"assets":[{"id":1.5}]})", "json: cannot read number 1.5 into AssetDTO.id (integer)"},
      {R"({"assets":[{"id":"7"}]})", "json: cannot read string into AssetDTO.id (integer)"},
      {R"({"subroutines":[]})", "json: cannot read array into MacroDTO.subroutines (object)"},
      {R"({"subroutines":{"12":{}}})", "json: cannot read object into MacroDTO.subroutines[12] (array)"},
  };
  for (const auto& c : cases) {
    auto macro = DecodeMacro(c.text);
    ASSERT_FALSE(macro.has_value()) << c.text;
    const std::string& what = macro.error().What();
    // Drops the three dots and compares only the start, so syntax errors are not tied to a byte
    // position or to the parser's wording.
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(what.starts_with(c.error.substr(0, c.error.size() - 3))) << c.text << ": " << what;
    } else {
      EXPECT_EQ(what, c.error) << c.text;
    }
  }
}

TEST(DecodeMacroTest, KeysMatchExactlyElseIgnoringCaseAndLaterDuplicatesWin) {
  // An exact match does not outrank one that differs in case: all three keys write the same field
  // in document order, and the last, "z", stays.
  EXPECT_EQ(MustDecode(R"({"Name":"x","name":"y","Name":"z"})").Name, "z");
  EXPECT_EQ(MustDecode(R"({"TARGET_DEVICE":"desktop","Description":"d"})").DeviceType, "desktop");
  EXPECT_EQ(MustDecode(R"({"target_device":"mobile","Target_Device":"desktop"})").DeviceType, "desktop");
  // The document itself has no "id" field, so the number 42 is skipped as an unknown key and does
  // not fail as a wrong kind. The lenient matching also holds in nested records, down to an
  // argument's "Id".
  MacroDTO macro = MustDecode(R"({"id":42,"unknown":{"deep":[1,2]},
      "COMMANDS":[{"ID":"a","Type":"click","InputValues":[{"Id":"arg"}]}]})");
  ASSERT_EQ(macro.Commands.size(), 1u);
  EXPECT_EQ(macro.Commands[0].ID, "a");
  EXPECT_EQ(macro.Commands[0].Type, "click");
  ASSERT_EQ(macro.Commands[0].InputValues.size(), 1u);
  EXPECT_EQ(macro.Commands[0].InputValues[0].ID, "arg");

  // A later list replaces the earlier one whole.
  macro = MustDecode(R"({"commands":[{"id":"a"},{"id":"b"}],"commands":[{"id":"c"}]})");
  // One command, not three: the second list does not append to the first.
  ASSERT_EQ(macro.Commands.size(), 1u);
  EXPECT_EQ(macro.Commands[0].ID, "c");
}

TEST(DecodeMacroTest, NullLeavesFieldsEmpty) {
  MacroDTO macro = MustDecode(R"({"name":null,"commands":null,"assets":null,"subroutines":null,
      "description":"d"})");
  // Null is accepted for every kind of field, and the key after the nulls is still read.
  EXPECT_EQ(macro.Name, "");
  EXPECT_EQ(macro.Description, "d");
  EXPECT_TRUE(macro.Commands.empty());

  macro = MustDecode(R"({"commands":[{"id":"a","name":null,"error_config":null,"properties":null,
      "inputValues":null}]})");
  ASSERT_EQ(macro.Commands.size(), 1u);
  // A null "error_config" gives no config at all, not one with empty fields.
  EXPECT_FALSE(macro.Commands[0].ErrorConfig.has_value());
  EXPECT_TRUE(macro.Commands[0].Properties.empty());

  // A later null clears error settings and a value.
  macro = MustDecode(R"({"commands":[{"error_config":{"action":"stop"},"error_config":null,
      "properties":[{"resolver_context":{"value":1,"value":null}}]}]})");
  ASSERT_EQ(macro.Commands.size(), 1u);
  // The config read from the first key is removed again by the null that follows, as a later
  // duplicate wins even when it is null.
  EXPECT_FALSE(macro.Commands[0].ErrorConfig.has_value());
  ASSERT_EQ(macro.Commands[0].Properties.size(), 1u);
  EXPECT_TRUE(macro.Commands[0].Properties[0].Source.Value.IsNull());
}

TEST(DecodeMacroTest, ErrorConfigWholeNumbers) {
  MacroDTO macro = MustDecode(R"({"commands":[
      {"error_config":{"action":"retry","target_command_id":"t","max_retries":3,"retry_delay":250}},
      {"error_config":{"action":"skip"}},
      {}]})");
  ASSERT_EQ(macro.Commands.size(), 3u);
  ASSERT_TRUE(macro.Commands[0].ErrorConfig.has_value());
  EXPECT_EQ(macro.Commands[0].ErrorConfig->Action, "retry");
  EXPECT_EQ(macro.Commands[0].ErrorConfig->TargetBlock, "t");
  EXPECT_EQ(macro.Commands[0].ErrorConfig->MaxRetries, 3);
  EXPECT_EQ(macro.Commands[0].ErrorConfig->RetryDelay, 250);
  ASSERT_TRUE(macro.Commands[1].ErrorConfig.has_value());
  // The second command has a config but leaves out the number, which stays 0; the third has no
  // config. Code that reads these must tell the two cases apart.
  EXPECT_EQ(macro.Commands[1].ErrorConfig->MaxRetries, 0);
  EXPECT_FALSE(macro.Commands[2].ErrorConfig.has_value());
}

TEST(DecodeMacroTest, ValuesKeepTheirJsonKindWithNumbersAsFloats) {
  MacroDTO macro = MustDecode(R"({"commands":[{"properties":[
      {"name":"x","type":"number","resolver_context":{"source_type":"static","value":100}},
      {"resolver_context":{"value":"text"}},
      {"resolver_context":{"value":true}},
      {"resolver_context":{"value":[1,"a",null]}},
      {"resolver_context":{"value":{"Key":2,"key":3}}},
      {"resolver_context":{"source_type":"reference","target_block_id":"c1","property_path":"count"}}
  ]}]})");
  ASSERT_EQ(macro.Commands.size(), 1u);
  // Refers into macro, so macro must not be reassigned while props is in use.
  const auto& props = macro.Commands[0].Properties;
  ASSERT_EQ(props.size(), 6u);
  EXPECT_EQ(props[0].Name, "x");
  EXPECT_EQ(props[0].Type, "number");
  EXPECT_EQ(props[0].Source.Type, "static");
  EXPECT_EQ(props[0].Source.Value, types::Value(100.0));
  // The kind is checked on its own: a whole number such as 100 must still arrive as a float.
  EXPECT_TRUE(props[0].Source.Value.IsFloat());
  EXPECT_EQ(props[1].Source.Value, types::Value("text"));
  EXPECT_EQ(props[2].Source.Value, types::Value(true));
  // Elements are converted like single values: the 1 becomes 1.0, and the null stays in the list
  // as a third element.
  EXPECT_EQ(props[3].Source.Value, types::Value(types::ValueList{1.0, "a", nullptr}));
  // Keys inside free-form values stay exact.
  EXPECT_EQ(props[4].Source.Value, types::Value(types::ValueMap{{"Key", 2.0}, {"key", 3.0}}));
  // Here "value" is left out altogether, which reads the same as a null.
  EXPECT_TRUE(props[5].Source.Value.IsNull());
  EXPECT_EQ(props[5].Source.CommandID, "c1");
  EXPECT_EQ(props[5].Source.PropertyPath, "count");
}

TEST(DecodeMacroTest, SubroutineKeysAndAssets) {
  MacroDTO macro = MustDecode(R"({
      "subroutines":{"12":[{"id":"s1"}],"Sub":[],"sub":[{"id":"s2"}],"12":[{"id":"s3"}]},
      "assets":[{"id":7,"name":"btn","url":"https://x/7.png","hash":"abc"},{"ID":8}]})");
  // Four keys are written but "12" occurs twice, so three remain. "Sub" and "sub" stay apart: case
  // is ignored for the names of record fields, not for the keys of this map.
  ASSERT_EQ(macro.Subroutines.size(), 3u);
  ASSERT_EQ(macro.Subroutines.at("12").size(), 1u);
  // The later "12" replaces the list of the first, so "s1" is gone.
  EXPECT_EQ(macro.Subroutines.at("12")[0].ID, "s3");
  EXPECT_TRUE(macro.Subroutines.at("Sub").empty());
  EXPECT_EQ(macro.Subroutines.at("sub")[0].ID, "s2");
  ASSERT_EQ(macro.Assets.size(), 2u);
  EXPECT_EQ(macro.Assets[0].ID, 7);
  EXPECT_EQ(macro.Assets[0].Name, "btn");
  EXPECT_EQ(macro.Assets[0].URL, "https://x/7.png");
  EXPECT_EQ(macro.Assets[0].Hash, "abc");
  // The "ID" spelling is matched regardless of case, and the fields this asset leaves out are no
  // error.
  EXPECT_EQ(macro.Assets[1].ID, 8);
}

TEST(DecodeMacroTest, NestingIsLimited) {
  // Exactly 512 levels, the six outer containers included, still decode; one more is refused just
  // below.
  auto at_limit = DecodeMacro(NestedValueDocument(kMacroMaxDepth));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().What();

  // One level over tests the edge, 2000 a depth far beyond it; both must give the same message.
  for (int levels : {kMacroMaxDepth + 1, 2000}) {
    auto deeper = DecodeMacro(NestedValueDocument(levels));
    ASSERT_FALSE(deeper.has_value()) << levels;
    EXPECT_EQ(deeper.error().What(), "json: nesting depth exceeds 512");
  }
  // A top-level array would otherwise be refused as the wrong kind for MacroDTO. Getting the depth
  // message instead shows that nesting is checked before any record is read.
  auto arrays = DecodeMacro(std::string(2000, '[') + std::string(2000, ']'));
  ASSERT_FALSE(arrays.has_value());
  EXPECT_EQ(arrays.error().What(), "json: nesting depth exceeds 512");
}

}  // namespace
}  // namespace macro
