#include "internal/commands/core/property_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/commands/core/raw.h"
#include "pkg/types/kinds.h"

namespace core {
namespace {

using types::Value;
using types::ValueList;
using types::ValueMap;

ValueMap Source(ValueMap fields) { return fields; }

RawProperty Static(const std::string& name, const std::string& type, Value value) {
  return MakeRawProperty(name, type, "static", std::move(value));
}

RawProperty Reference(const std::string& name, const std::string& kind = "reference") {
  return MakeRawProperty(name, "number", kind, {}, "c1", "count");
}

types::PropertyDefinition Def(const std::string& name, bool required, Value defaultValue,
                              std::vector<types::PropertySourceType> allowed, const std::string& valueType = "number") {
  return {.Name = name,
          .ValueType = valueType,
          .Required = required,
          .DefaultValue = std::move(defaultValue),
          .AllowedSources = std::move(allowed)};
}

const std::vector<types::PropertySourceType> kStaticOrReference = {"static", "reference"};

TEST(ParsePropertyTest, ReportsTheFirstFailingCheckInOrder) {
  const ValueMap goodSource = {{"type", "reference"}, {"value", {}}, {"commandId", "c1"}, {"propertyPath", "p"}};
  struct Case {
    const char* label;
    RawProperty raw;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"empty map names the name first", {}, "name must be a string"},
      {"name not text", {{"name", 1.0}, {"type", "number"}, {"source", goodSource}}, "name must be a string"},
      {"type missing", {{"name", "x"}, {"source", goodSource}}, "type must be a string"},
      {"source missing", {{"name", "x"}, {"type", "number"}}, "source must be an object"},
      {"source is text", {{"name", "x"}, {"type", "number"}, {"source", "static"}}, "source must be an object"},
      {"static without value",
       {{"name", "x"}, {"type", "number"}, {"source", Source({{"type", "static"}})}},
       "value must be provided for static source"},
      {"dynamic source", Reference("x", "dynamic"), "unknown source type: dynamic"},
      {"source type missing",
       {{"name", "x"}, {"type", "number"}, {"source", Source({{"commandId", "c"}, {"propertyPath", "p"}})}},
       "unknown source type: <nil>"},
      {"source type not text",
       {{"name", "x"}, {"type", "number"}, {"source", Source({{"type", 2.0}})}},
       "unknown source type: 2"},
      {"source type case differs", Reference("x", "Static"), "unknown source type: Static"},
      {"reference without commandId",
       {{"name", "x"}, {"type", "number"}, {"source", Source({{"type", "reference"}, {"propertyPath", "p"}})}},
       "commandId must be a string"},
      {"variable without propertyPath",
       {{"name", "x"}, {"type", "number"}, {"source", Source({{"type", "variable"}, {"commandId", ""}})}},
       "propertyPath must be a string"},
      {"argument with numeric propertyPath",
       {{"name", "x"},
        {"type", "number"},
        {"source", Source({{"type", "argument"}, {"commandId", "a"}, {"propertyPath", 3.0}})}},
       "propertyPath must be a string"},
  };
  for (const Case& c : cases) {
    auto got = ParseProperty(c.raw);
    ASSERT_FALSE(got) << c.label;
    EXPECT_EQ(got.error().What(), c.want) << c.label;
  }
}

TEST(ParsePropertyTest, BuildsTheSourceOfEachKind) {
  struct Case {
    RawProperty raw;
    types::PropertySource want;
  };
  const std::vector<Case> cases = {
      {MakeRawProperty("x", "number", "static", 100.0, "ignored", "ignored"), {"static", 100.0, "", ""}},
      {MakeRawProperty("x", "string", "static", {}), {"static", {}, "", ""}},
      {MakeRawProperty("x", "number", "reference", 5.0, "c1", "count"), {"reference", {}, "c1", "count"}},
      {MakeRawProperty("x", "number", "argument", {}, "arg1", "n"), {"reference", {}, "arg1", "n"}},
      {MakeRawProperty("x", "number", "variable", {}, "", "score"), {"variable", {}, "", "score"}},
  };
  for (const Case& c : cases) {
    auto got = ParseProperty(c.raw);
    ASSERT_TRUE(got) << got.error().What();
    EXPECT_EQ(got->ID, "");
    EXPECT_EQ(got->Name, "x");
    EXPECT_EQ(got->Type, (*c.raw.at("type").AsString()));
    EXPECT_EQ(got->Source, c.want) << got->String();
  }
}

TEST(ParsePropertyTest, IgnoresUnknownKeys) {
  RawProperty raw = Static("x", "number", 1.0);
  raw["id"] = "p7";
  raw["extra"] = true;
  auto got = ParseProperty(raw);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ID, "");
}

TEST(ValidateStaticValueTest, Table) {
  const Value text("a");
  const Value list = ValueList{"a", "b"};
  const Value mixed = ValueList{"a", 1.0};
  const Value map = ValueMap{{"k", "v"}};
  struct Case {
    const char* type;
    Value value;
    const char* want;  // "" for accepted
  };
  const std::vector<Case> cases = {
      {"number", "100", ""},
      {"number", {}, ""},
      {"number", true, ""},
      {"number", map, ""},
      {"float", 1.5, ""},
      {"float", int64_t{2}, ""},
      {"float", {}, "value must be a number"},
      {"float", "1.5", "value must be a number"},
      {"float", true, "value must be a number"},
      {"string", {}, ""},
      {"string", text, ""},
      {"string", 1.0, "value must be a string"},
      {"string", Value::FromBytes(types::Bytes("ab")), "value must be a string"},
      {"string", list, "value must be a string"},
      {"string?", {}, ""},
      {"string?", text, ""},
      {"string?", false, "value must be a string"},
      {"boolean", true, ""},
      {"boolean", false, ""},
      {"boolean", {}, "value must be a boolean"},
      {"boolean", "true", "value must be a boolean"},
      {"boolean", 1.0, "value must be a boolean"},
      {"image", {}, ""},
      {"image", 42.0, ""},
      {"image", Value::FromBytes(types::Bytes("\x89PNG")), ""},
      {"string_array", {}, ""},
      {"string_array", ValueList{}, ""},
      {"string_array", list, ""},
      {"string_array", text, "value must be a string array"},
      {"string_array", map, "value must be a string array"},
      {"string_array", mixed, "all elements in the array must be strings"},
      {"string_array", ValueList{Value()}, "all elements in the array must be strings"},
      {"bool", true, "unknown type: bool"},
      {"Number", 1.0, "unknown type: Number"},
      {"", {}, "unknown type: "},
  };
  for (const Case& c : cases) {
    auto got = PropertyParser::validateStaticValue(c.type, c.value);
    if (std::string(c.want).empty()) {
      EXPECT_TRUE(got) << c.type << " " << got.error().What();
      continue;
    }
    ASSERT_FALSE(got) << c.type;
    EXPECT_EQ(got.error().What(), c.want) << c.type;
  }
}

TEST(ParseAndValidateTest, AbsentListFailsAndEmptyListPasses) {
  PropertyParser parser({Def("x", false, 5.0, kStaticOrReference)});
  auto absent = parser.ParseAndValidate(std::nullopt);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().What(), "raw properties cannot be nil");

  auto empty = parser.ParseAndValidate(std::vector<RawProperty>{});
  ASSERT_TRUE(empty) << empty.error().What();
  ASSERT_EQ(empty->size(), 1u);  // the default
}

TEST(ParseAndValidateTest, Failures) {
  struct Case {
    const char* label;
    std::vector<types::PropertyDefinition> definitions;
    std::vector<RawProperty> raw;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"parse error returned unchanged", {}, {Reference("x", "dynamic")}, "unknown source type: dynamic"},
      {"static value checked with its own type",
       {Def("flag", false, {}, {"static"}, "number")},
       {Static("flag", "boolean", {})},
       "invalid value for flag: value must be a boolean"},
      {"unknown type of an undefined static property",
       {},
       {Static("extra", "colour", "red")},
       "invalid value for extra: unknown type: colour"},
      {"source kind not allowed",
       {Def("x", true, {}, {"static"})},
       {Reference("x")},
       "invalid source type for property x: reference"},
      {"empty allowed list accepts nothing",
       {Def("x", false, {}, {})},
       {Static("x", "number", 1.0)},
       "invalid source type for property x: static"},
      {"argument refused where only argument is listed",
       {Def("x", false, {}, {"argument"})},
       {Reference("x", "argument")},
       "invalid source type for property x: reference"},
      {"required missing even with a default",
       {Def("x", true, 10.0, kStaticOrReference)},
       {},
       "required property missing: x"},
      {"definitions visited by name",
       {Def("zeta", true, {}, {"static"}), Def("alpha", true, {}, {"static"})},
       {},
       "required property missing: alpha"},
      {"first list failure wins over definitions",
       {Def("y", true, {}, {"static"})},
       {Static("x", "float", "no"), Reference("z", "bogus")},
       "invalid value for x: value must be a number"},
  };
  for (const Case& c : cases) {
    auto got = PropertyParser(c.definitions).ParseAndValidate(c.raw);
    ASSERT_FALSE(got) << c.label;
    EXPECT_EQ(got.error().What(), c.want) << c.label;
  }
}

TEST(ParseAndValidateTest, InvalidValueKeepsTheCause) {
  auto got = PropertyParser({}).ParseAndValidate(std::vector{Static("b", "boolean", 1.0)});
  ASSERT_FALSE(got);
  ASSERT_NE(got.error().Cause(), nullptr);
  EXPECT_EQ(got.error().Cause()->What(), "value must be a boolean");
}

TEST(ParseAndValidateTest, InsertsDefaultsUncheckedWithTheDefinitionsType) {
  PropertyParser parser({
      // The default would fail a boolean check; it is not checked.
      Def("enabled", false, "not-a-bool", {"static"}, "boolean"),
      Def("count", false, 3.0, {"static"}, "number"),
      Def("none", false, {}, {"static"}),
  });
  auto got = parser.ParseAndValidate(std::vector<RawProperty>{});
  ASSERT_TRUE(got) << got.error().What();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at("enabled"), (types::Property{"", "enabled", "boolean", {"static", "not-a-bool", "", ""}}));
  EXPECT_EQ(got->at("count"), (types::Property{"", "count", "number", {"static", 3.0, "", ""}}));
  EXPECT_FALSE(got->contains("none"));
}

TEST(ParseAndValidateTest, PresentPropertyKeepsItsOwnValueOverTheDefault) {
  PropertyParser parser({Def("x", false, 3.0, kStaticOrReference)});
  auto got = parser.ParseAndValidate(std::vector{Static("x", "number", 9.0)});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->at("x").Source.Value, Value(9.0));
}

TEST(ParseAndValidateTest, AcceptsArgumentWhereReferenceIsAllowed) {
  PropertyParser parser({Def("x", true, {}, kStaticOrReference)});
  auto got = parser.ParseAndValidate(std::vector{Reference("x", "argument")});
  ASSERT_TRUE(got) << got.error().What();
  EXPECT_EQ(got->at("x").Source, (types::PropertySource{"reference", {}, "c1", "count"}));
}

TEST(ParseAndValidateTest, AcceptsStaticNullAndNumberText) {
  PropertyParser parser({Def("x", true, {}, {"static"}), Def("s", true, {}, {"static"}, "string")});
  auto got = parser.ParseAndValidate(std::vector{Static("x", "number", "100"), Static("s", "string", {})});
  ASSERT_TRUE(got) << got.error().What();
  EXPECT_EQ(got->at("x").Source.Value, Value("100"));
  EXPECT_TRUE(got->at("s").Source.Value.IsNull());
}

TEST(ParseAndValidateTest, LaterDuplicateReplacesEarlier) {
  PropertyParser parser({Def("x", true, {}, kStaticOrReference)});
  auto got = parser.ParseAndValidate(std::vector{Static("x", "number", 1.0), Reference("x")});
  ASSERT_TRUE(got) << got.error().What();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->at("x").Source.Type, "reference");
}

TEST(ParseAndValidateTest, KeepsUndefinedPropertiesUnchecked) {
  PropertyParser parser({Def("x", false, {}, {"static"})});
  auto got = parser.ParseAndValidate(std::vector{Reference("other", "variable"), Static("note", "string", "hi")});
  ASSERT_TRUE(got) << got.error().What();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at("other").Source.Type, "variable");
  EXPECT_EQ(got->at("note").Source.Value, Value("hi"));
}

TEST(ParseKindPropertiesTest, WrapsTheFailureInTheKindsMessage) {
  const std::vector<types::PropertyDefinition> defs = {Def("x", true, {}, {"static"})};
  auto failed = ParseKindProperties(defs, std::vector<RawProperty>{}, "invalid click command properties: ");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "invalid click command properties: required property missing: x");
  ASSERT_NE(failed.error().Cause(), nullptr);
  EXPECT_EQ(failed.error().Cause()->What(), "required property missing: x");

  auto ok = ParseKindProperties(defs, std::vector{Static("x", "number", 1.0)}, "unused: ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 1u);
}

TEST(RawFormatTest, WriterShapesCarryEveryKey) {
  RawProperty p = MakeRawProperty("x", "number", "reference");
  const ValueMap* source = p.at("source").AsMap();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(*source, (ValueMap{{"type", "reference"}, {"value", {}}, {"commandId", ""}, {"propertyPath", ""}}));

  RawInputValue in = MakeRawInputValue("a1", "arg", {p});
  EXPECT_EQ(in.at("id"), Value("a1"));
  EXPECT_EQ(in.at("name"), Value("arg"));
  EXPECT_EQ(in.at("properties"), Value(ValueList{Value(p)}));
}

}  // namespace
}  // namespace core
