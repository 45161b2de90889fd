#include "pkg/types/value.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace types {
namespace {

TEST(ValueTest, KindsStayDistinct) {
  struct Case {
    Value value;
    ValueKind kind;
    std::string_view type_name;
  } cases[] = {
      {Value(), ValueKind::kNull, "<nil>"},
      {Value(nullptr), ValueKind::kNull, "<nil>"},
      {Value(true), ValueKind::kBool, "bool"},
      {Value(3), ValueKind::kInt, "int"},
      {Value(int64_t{3}), ValueKind::kInt, "int"},
      {Value(size_t{3}), ValueKind::kInt, "int"},
      {Value(3.0), ValueKind::kFloat, "float64"},
      {Value(3.0f), ValueKind::kFloat, "float64"},
      {Value("3"), ValueKind::kString, "string"},
      {Value(std::string_view("3")), ValueKind::kString, "string"},
      {Value::FromBytes(std::string("3")), ValueKind::kBytes, "[]uint8"},
      {Value(ValueList{3}), ValueKind::kList, "[]interface {}"},
      {Value(ValueMap{{"a", 3}}), ValueKind::kMap, "map[string]interface {}"},
      {Value(DetectedObjectList{{}}), ValueKind::kDetectedObjects, "[]types.DetectedObject"},
      {Value(IntMap{{"x1", 3}}), ValueKind::kIntMap, "map[string]int"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.Kind(), c.kind) << c.type_name;
    EXPECT_EQ(c.value.TypeName(), c.type_name);
  }
}

TEST(ValueTest, AccessorsAnswerOnlyForTheirKind) {
  Value i(3);
  Value f(3.0);
  EXPECT_EQ(i.AsInt(), 3);
  EXPECT_EQ(i.AsFloat(), std::nullopt);
  EXPECT_EQ(f.AsFloat(), 3.0);
  EXPECT_EQ(f.AsInt(), std::nullopt);
  EXPECT_EQ(Value(0).AsBool(), std::nullopt);
  EXPECT_EQ(Value(false).AsBool(), false);

  Value text("hi");
  Value bytes = Value::FromBytes(std::string("hi"));
  ASSERT_NE(text.AsString(), nullptr);
  EXPECT_EQ(*text.AsString(), "hi");
  EXPECT_EQ(text.AsBytes(), nullptr);
  ASSERT_NE(bytes.AsBytes(), nullptr);
  EXPECT_EQ(*bytes.AsBytes(), "hi");
  EXPECT_EQ(bytes.AsString(), nullptr);
  EXPECT_EQ(text.AsList(), nullptr);
  EXPECT_EQ(Value().AsMap(), nullptr);
  EXPECT_EQ(Value().SharedBytes(), nullptr);
}

TEST(ValueTest, EqualityComparesKindAndContents) {
  EXPECT_NE(Value(3), Value(3.0));
  EXPECT_NE(Value("hi"), Value::FromBytes(std::string("hi")));
  EXPECT_NE(Value(), Value(false));
  EXPECT_EQ(Value(ValueList{1, "a", ValueList{2.5}}), Value(ValueList{1, "a", ValueList{2.5}}));
  EXPECT_NE(Value(ValueList{1}), Value(ValueList{1.0}));
  EXPECT_EQ(Value(ValueMap{{"a", 1}}), Value(ValueMap{{"a", 1}}));
  EXPECT_NE(Value(ValueMap{{"a", 1}}), Value(ValueMap{{"b", 1}}));
  DetectedObject d{{{1, 2}, {11, 12}}, {6, 7}, 0.5f};
  EXPECT_EQ(Value(DetectedObjectList{d}), Value(DetectedObjectList{d}));
  EXPECT_NE(Value(DetectedObjectList{d}), Value(DetectedObjectList{}));
  EXPECT_EQ(Value(std::numeric_limits<int64_t>::min()), Value(std::numeric_limits<int64_t>::min()));
}

TEST(ValueTest, CopiesShareLargePayloads) {
  Value bytes = Value::FromBytes(std::string(1 << 20, 'x'));
  Value copy = bytes;
  EXPECT_EQ(copy.AsBytes(), bytes.AsBytes());
  EXPECT_EQ(copy.SharedBytes(), bytes.SharedBytes());

  Value list(ValueList{1, 2, 3});
  Value list_copy = list;
  EXPECT_EQ(list_copy.AsList(), list.AsList());

  auto shared = std::make_shared<const Bytes>("png");
  EXPECT_EQ(Value::FromBytes(shared).AsBytes(), shared.get());
  EXPECT_EQ(*Value::FromBytes(std::shared_ptr<const Bytes>()).AsBytes(), "");
}

TEST(ValueTest, BytesFromRawBuffer) {
  std::vector<uint8_t> raw = {0x89, 'P', 'N', 'G', 0};
  Value v = Value::FromBytes(raw);
  ASSERT_TRUE(v.IsBytes());
  EXPECT_EQ(v.AsBytes()->size(), 5u);
  EXPECT_EQ(static_cast<uint8_t>((*v.AsBytes())[0]), 0x89);
}

}  // namespace
}  // namespace types
