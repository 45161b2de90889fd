// The engine's dynamic value: what properties, store entries and command
// outputs hold when their kind is only known at run time. Integer and float
// are distinct kinds and nothing converts between kinds silently; numbers
// read from the macro document are floats. Large payloads (bytes, lists,
// maps, result records) are shared immutably, so copying a value is cheap.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace types {

class Value;

using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
// A map from text to integer; the scan area of `read_text` ("x1", "y1",
// "x2", "y2") is one.
using IntMap = std::map<std::string, int64_t>;
// A byte string (PNG screenshots, image bytes). Kept in a std::string for
// binary-clean I/O; a Value tells it apart from text by its kind.
using Bytes = std::string;

struct Point {
  int64_t X = 0;
  int64_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Min is the left-top pixel; Max lies one pixel beyond the covered area.
struct Rectangle {
  Point Min;
  Point Max;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// One kept match of `find_object`.
struct DetectedObject {
  types::Rectangle Rectangle;
  Point Center;  // the click point chosen by the command's click settings
  float Score = 0;
  friend bool operator==(const DetectedObject&, const DetectedObject&) = default;
};

using DetectedObjectList = std::vector<DetectedObject>;

// In the order of Value's alternatives.
enum class ValueKind {
  kNull,
  kBool,
  kInt,
  kFloat,
  kString,
  kBytes,
  kList,
  kMap,
  kDetectedObjects,
  kIntMap,
};

template <typename T>
concept IntegerLike =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

class Value {
 public:
  // The constructors are implicit so that values read naturally at call
  // sites: Set(block, "count", 3), Value(ValueList{"a", 1.5}).

  // Absent (null).
  Value() = default;
  Value(std::nullptr_t) {}
  // Exactly bool: a pointer or a number must not turn into a boolean.
  template <std::same_as<bool> B>
  Value(B b) : data_(std::in_place_type<bool>, b) {}
  template <IntegerLike I>
  Value(I i) : data_(std::in_place_type<int64_t>, static_cast<int64_t>(i)) {}
  template <std::floating_point F>
  Value(F f) : data_(std::in_place_type<double>, static_cast<double>(f)) {}
  Value(std::string text) : data_(std::in_place_type<std::string>, std::move(text)) {}
  Value(std::string_view text) : data_(std::in_place_type<std::string>, text) {}
  Value(const char* text) : data_(std::in_place_type<std::string>, text) {}
  Value(ValueList list);
  Value(ValueMap map);
  Value(DetectedObjectList objects);
  Value(IntMap map);

  // Byte strings are made explicitly, since they share a representation with text.
  static Value FromBytes(Bytes bytes);
  static Value FromBytes(std::span<const uint8_t> bytes);
  // Shares the payload without copying; a null pointer gives empty bytes.
  static Value FromBytes(std::shared_ptr<const Bytes> bytes);

  ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
  bool IsNull() const { return Kind() == ValueKind::kNull; }
  bool IsBool() const { return Kind() == ValueKind::kBool; }
  bool IsInt() const { return Kind() == ValueKind::kInt; }
  bool IsFloat() const { return Kind() == ValueKind::kFloat; }
  bool IsString() const { return Kind() == ValueKind::kString; }
  bool IsBytes() const { return Kind() == ValueKind::kBytes; }
  bool IsList() const { return Kind() == ValueKind::kList; }
  bool IsMap() const { return Kind() == ValueKind::kMap; }
  bool IsDetectedObjects() const { return Kind() == ValueKind::kDetectedObjects; }
  bool IsIntMap() const { return Kind() == ValueKind::kIntMap; }

  // Each accessor answers only for its own kind: AsInt of a float is nullopt.
  std::optional<bool> AsBool() const;
  std::optional<int64_t> AsInt() const;
  std::optional<double> AsFloat() const;
  // Pointers stay valid as long as this value (or a copy sharing it) lives.
  const std::string* AsString() const;
  const Bytes* AsBytes() const;
  std::shared_ptr<const Bytes> SharedBytes() const;
  const ValueList* AsList() const;
  const ValueMap* AsMap() const;
  const DetectedObjectList* AsDetectedObjects() const;
  const IntMap* AsIntMap() const;

  // The name of the kind, as "%T" prints it: "<nil>", "bool", "int",
  // "float64", "string", "[]uint8", "[]interface {}",
  // "map[string]interface {}", "[]types.DetectedObject", "map[string]int".
  std::string_view TypeName() const;

  // Same kind and same contents; an integer never equals a float.
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Data = std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<const Bytes>,
                            std::shared_ptr<const ValueList>, std::shared_ptr<const ValueMap>,
                            std::shared_ptr<const DetectedObjectList>, std::shared_ptr<const IntMap>>;
  Data data_;
};

}  // namespace types
