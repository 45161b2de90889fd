#include "pkg/types/property.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/types/typed_value.h"

namespace types {
namespace {

TEST(PropertyTest, TextForms) {
  struct Case {
    Property property;
    std::string out;
  } cases[] = {
      {{"", "x", "number", {"static", Value(), "", ""}}, "Property{Name: x, Type: number, Source: {Type: static}}"},
      {{"", "x", "number", {"reference", Value(), "c1", "count"}},
       "Property{Name: x, Type: number, Source: {Type: reference, CommandID: c1, PropertyPath: count}}"},
      {{"id1", "x", "number", {"static", Value(1e6), "", ""}},
       "Property{Name: x, Type: number, Source: {Type: static, Value: 1e+06}}"},
      {{"", "names", "string_array", {"static", Value(ValueList{"a", "b"}), "", ""}},
       "Property{Name: names, Type: string_array, Source: {Type: static, Value: [a b]}}"},
      {{"", "flag", "boolean", {"static", Value(false), "", ""}},
       "Property{Name: flag, Type: boolean, Source: {Type: static, Value: false}}"},
      {{"", "n", "number", {"variable", Value(), "", "counter"}},
       "Property{Name: n, Type: number, Source: {Type: variable, PropertyPath: counter}}"},
      {{"", "n", "number", {"variable", Value(), "fallback", ""}},
       "Property{Name: n, Type: number, Source: {Type: variable, CommandID: fallback}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.property.String(), c.out);
}

TEST(PropertyTest, JsonForms) {
  Property stat{"p1", "x", "number", {"static", Value(1000.0), "", ""}};
  Property ref{"", "y", "number", {"reference", Value(), "c1", "count"}};
  EXPECT_EQ(nlohmann::ordered_json(stat).dump(),
            R"({"id":"p1","name":"x","type":"number","source":{"type":"static","value":1000}})");
  EXPECT_EQ(
      nlohmann::ordered_json(ref).dump(),
      R"({"id":"","name":"y","type":"number","source":{"type":"reference","commandId":"c1","propertyPath":"count"}})");
  EXPECT_EQ(nlohmann::json(ref.Source)["commandId"], "c1");
}

TEST(PropertyTest, ResolvedArgumentJsonWritesValueAlways) {
  ResolvedInputArgument arg{"a1", "args", {{"n", {"p1", "n", "number", Value()}}, {"m", {"p2", "m", "float", 2.5}}}};
  EXPECT_EQ(nlohmann::ordered_json(arg).dump(), R"({"id":"a1","name":"args","properties":{)"
                                                R"("m":{"id":"p2","name":"m","type":"float","value":2.5},)"
                                                R"("n":{"id":"p1","name":"n","type":"number","value":null}}})");
}

TEST(TypedValueTest, GettersConvertNothing) {
  TypedValue f{kStorageFloat, 3.0};
  TypedValue i{kStorageInt, 3};
  TypedValue s{kStorageString, "3"};
  TypedValue b{kStorageBool, true};
  EXPECT_EQ(f.GetInt(), std::nullopt);
  EXPECT_EQ(f.GetFloat(), 3.0);
  EXPECT_EQ(i.GetFloat(), std::nullopt);
  EXPECT_EQ(i.GetInt(), 3);
  EXPECT_EQ(s.GetString(), "3");
  EXPECT_EQ(s.GetInt(), std::nullopt);
  EXPECT_EQ(i.GetString(), std::nullopt);
  EXPECT_EQ(b.GetBool(), true);
  EXPECT_EQ(i.GetBool(), std::nullopt);
  EXPECT_EQ(TypedValue{}.GetString(), std::nullopt);
}

}  // namespace
}  // namespace types
