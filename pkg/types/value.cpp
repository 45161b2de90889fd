#include "pkg/types/value.h"

#include <utility>

namespace types {

Value::Value(ValueList list) : data_(std::make_shared<const ValueList>(std::move(list))) {}
Value::Value(ValueMap map) : data_(std::make_shared<const ValueMap>(std::move(map))) {}
Value::Value(DetectedObjectList objects) : data_(std::make_shared<const DetectedObjectList>(std::move(objects))) {}
Value::Value(IntMap map) : data_(std::make_shared<const IntMap>(std::move(map))) {}

Value Value::FromBytes(Bytes bytes) { return FromBytes(std::make_shared<const Bytes>(std::move(bytes))); }

Value Value::FromBytes(std::span<const uint8_t> bytes) {
  return FromBytes(Bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Value Value::FromBytes(std::shared_ptr<const Bytes> bytes) {
  Value v;
  // Payload pointers are never null, so accessors need no second check.
  if (bytes == nullptr) bytes = std::make_shared<const Bytes>();
  v.data_ = std::move(bytes);
  return v;
}

std::optional<bool> Value::AsBool() const {
  if (auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<int64_t> Value::AsInt() const {
  if (auto* i = std::get_if<int64_t>(&data_)) return *i;
  return std::nullopt;
}

std::optional<double> Value::AsFloat() const {
  if (auto* f = std::get_if<double>(&data_)) return *f;
  return std::nullopt;
}

const std::string* Value::AsString() const { return std::get_if<std::string>(&data_); }

namespace {

template <typename T, typename Data>
const T* Payload(const Data& data) {
  auto* p = std::get_if<std::shared_ptr<const T>>(&data);
  return p == nullptr ? nullptr : p->get();
}

}  // namespace

const Bytes* Value::AsBytes() const { return Payload<Bytes>(data_); }

std::shared_ptr<const Bytes> Value::SharedBytes() const {
  if (auto* p = std::get_if<std::shared_ptr<const Bytes>>(&data_)) return *p;
  return nullptr;
}

const ValueList* Value::AsList() const { return Payload<ValueList>(data_); }
const ValueMap* Value::AsMap() const { return Payload<ValueMap>(data_); }
const DetectedObjectList* Value::AsDetectedObjects() const { return Payload<DetectedObjectList>(data_); }
const IntMap* Value::AsIntMap() const { return Payload<IntMap>(data_); }

std::string_view Value::TypeName() const {
  switch (Kind()) {
    case ValueKind::kNull:
      return "<nil>";
    case ValueKind::kBool:
      return "bool";
    case ValueKind::kInt:
      return "int";
    case ValueKind::kFloat:
      return "float64";
    case ValueKind::kString:
      return "string";
    case ValueKind::kBytes:
      return "[]uint8";
    case ValueKind::kList:
      return "[]interface {}";
    case ValueKind::kMap:
      return "map[string]interface {}";
    case ValueKind::kDetectedObjects:
      return "[]types.DetectedObject";
    case ValueKind::kIntMap:
      return "map[string]int";
  }
  return "<nil>";
}

namespace {

template <typename T>
constexpr bool kIsPayload = false;
template <typename T>
constexpr bool kIsPayload<std::shared_ptr<const T>> = true;

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.data_.index() != b.data_.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const auto& y = std::get<T>(b.data_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (kIsPayload<T>) {
          return *x == *y;
        } else {
          return x == y;
        }
      },
      a.data_);
}

}  // namespace types
