#include "pkg/types/value_json.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace types {
namespace {

using base::json::Node;

Node Number(double value, std::string literal, bool is_integer = false) {
  Node n;
  n.kind = Node::Kind::kNumber;
  n.number = value;
  n.text = std::move(literal);
  n.is_integer = is_integer;
  n.integer = is_integer ? static_cast<int64_t>(value) : 0;
  return n;
}

Node Text(std::string s) {
  Node n;
  n.kind = Node::Kind::kString;
  n.text = std::move(s);
  return n;
}

Node Boolean(bool b) {
  Node n;
  n.kind = Node::Kind::kBool;
  n.boolean = b;
  return n;
}

Node Array(std::vector<Node> items) {
  Node n;
  n.kind = Node::Kind::kArray;
  n.items = std::move(items);
  return n;
}

Node Object(std::vector<std::pair<std::string, Node>> members) {
  Node n;
  n.kind = Node::Kind::kObject;
  n.members = std::move(members);
  return n;
}

TEST(ValueJsonTest, EveryNumberBecomesAFloat) {
  for (const Node& n : {Number(100, "100", true), Number(1.5, "1.5"), Number(1000, "1e3"), Number(-0.0, "-0")}) {
    Value v = ValueFromJson(n);
    EXPECT_TRUE(v.IsFloat()) << n.text;
    EXPECT_EQ(v.AsFloat(), n.number) << n.text;
  }
}

TEST(ValueJsonTest, FromJsonKeepsStructure) {
  Node doc = Object({
      {"list", Array({Number(1, "1", true), Text("a"), Boolean(true), Node()})},
      {"dup", Text("first")},
      {"nested", Object({})},
      {"dup", Text("last")},
  });
  Value want(ValueMap{
      {"list", ValueList{1.0, "a", true, Value()}},
      {"dup", "last"},
      {"nested", ValueMap{}},
  });
  EXPECT_EQ(ValueFromJson(doc), want);
  EXPECT_TRUE(ValueFromJson(Node()).IsNull());
}

TEST(ValueJsonTest, ToJsonTable) {
  struct Case {
    Value in;
    std::string out;
  } cases[] = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(42), "42"},
      {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value(1000.0), "1000"},
      {Value(-3.0), "-3"},
      {Value(9007199254740992.0), "9007199254740992"},
      {Value(1e300), "1e+300"},
      {Value(2.5), "2.5"},
      {Value(0.1), "0.1"},
      {Value(std::nan("")), "null"},
      {Value("é\"x"), "\"é\\\"x\""},
      {Value::FromBytes(std::string("hi")), "\"aGk=\""},
      {Value::FromBytes(std::string("abc")), "\"YWJj\""},
      {Value::FromBytes(std::string("a")), "\"YQ==\""},
      {Value::FromBytes(std::string()), "\"\""},
      {Value(ValueList{1, 2.0, "x", ValueList{}}), "[1,2,\"x\",[]]"},
      {Value(ValueMap{{"b", 1.5}, {"a", Value()}}), "{\"a\":null,\"b\":1.5}"},
      {Value(IntMap{{"y1", 2}, {"x1", 1}}), "{\"x1\":1,\"y1\":2}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueToJson(c.in).dump(), c.out) << c.out;
    EXPECT_EQ(ValueToOrderedJson(c.in).dump(), c.out) << c.out;
  }
}

TEST(ValueJsonTest, DetectedObjectsByFieldNames) {
  Value v(DetectedObjectList{{{{1, 2}, {11, 12}}, {6, 7}, 0.8f}});
  EXPECT_EQ(ValueToOrderedJson(v).dump(),
            R"([{"Rectangle":{"Min":{"X":1,"Y":2},"Max":{"X":11,"Y":12}},"Center":{"X":6,"Y":7},"Score":0.8}])");
  EXPECT_EQ(ValueToJson(v)[0]["Rectangle"]["Max"]["X"], 11);
}

TEST(ValueJsonTest, AssignsIntoJson) {
  nlohmann::json j;
  j["value"] = Value(1000.0);
  nlohmann::ordered_json o;
  o["value"] = Value(ValueList{"a"});
  EXPECT_EQ(j.dump(), R"({"value":1000})");
  EXPECT_EQ(o.dump(), R"({"value":["a"]})");
}

TEST(ValueJsonTest, Base64CoversAllByteValues) {
  std::string all;
  for (int i = 0; i < 256; i++) all += static_cast<char>(i);
  std::string encoded = EncodeBase64(all);
  EXPECT_EQ(encoded.size(), 344u);
  EXPECT_EQ(encoded.substr(0, 8), "AAECAwQF");
  EXPECT_EQ(encoded.substr(encoded.size() - 8), "/P3+/w==");
}

}  // namespace
}  // namespace types
