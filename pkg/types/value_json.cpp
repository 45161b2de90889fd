#include "pkg/types/value_json.h"

#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "base/format.h"

namespace types {

Value ValueFromJson(const base::json::Node& node) {
  using Kind = base::json::Node::Kind;
  switch (node.kind) {
    case Kind::kNull:
      return Value();
    case Kind::kBool:
      return Value(node.boolean);
    case Kind::kNumber:
      return Value(node.number);
    case Kind::kString:
      return Value(node.text);
    case Kind::kArray: {
      ValueList list;
      list.reserve(node.items.size());
      for (const auto& item : node.items) list.push_back(ValueFromJson(item));
      return Value(std::move(list));
    }
    case Kind::kObject: {
      ValueMap map;
      for (const auto& [key, member] : node.members) map.insert_or_assign(key, ValueFromJson(member));
      return Value(std::move(map));
    }
  }
  return Value();
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
  if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
  out += kAlphabet[n >> 18 & 63];
  out += kAlphabet[n >> 12 & 63];
  out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
  out += '=';
  return out;
}

namespace {

constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

template <typename Json>
Json FloatToJson(double f) {
  if (std::isfinite(f) && std::trunc(f) == f && std::fabs(f) <= kMaxExactInteger) {
    return Json(static_cast<int64_t>(f));
  }
  return Json(f);  // nlohmann writes non-finite numbers as null
}

// A 32-bit score by its own shortest digits (0.8, not 0.800000011920929).
template <typename Json>
Json Float32ToJson(float f) {
  if (!std::isfinite(f)) return Json(static_cast<double>(f));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return FloatToJson<Json>(base::ParseFloat(std::string_view(buf, r.ptr - buf)).value_or(f));
}

template <typename Json>
Json PointToJson(const Point& p) {
  Json j = Json::object();
  j["X"] = p.X;
  j["Y"] = p.Y;
  return j;
}

template <typename Json>
Json DetectedObjectToJson(const DetectedObject& d) {
  Json rect = Json::object();
  rect["Min"] = PointToJson<Json>(d.Rectangle.Min);
  rect["Max"] = PointToJson<Json>(d.Rectangle.Max);
  Json j = Json::object();
  j["Rectangle"] = std::move(rect);
  j["Center"] = PointToJson<Json>(d.Center);
  j["Score"] = Float32ToJson<Json>(d.Score);
  return j;
}

template <typename Json>
Json ToJson(const Value& value) {
  switch (value.Kind()) {
    case ValueKind::kNull:
      return Json(nullptr);
    case ValueKind::kBool:
      return Json(*value.AsBool());
    case ValueKind::kInt:
      return Json(*value.AsInt());
    case ValueKind::kFloat:
      return FloatToJson<Json>(*value.AsFloat());
    case ValueKind::kString:
      return Json(*value.AsString());
    case ValueKind::kBytes:
      return Json(EncodeBase64(*value.AsBytes()));
    case ValueKind::kList: {
      Json j = Json::array();
      for (const auto& item : *value.AsList()) j.push_back(ToJson<Json>(item));
      return j;
    }
    case ValueKind::kMap: {
      Json j = Json::object();
      for (const auto& [key, item] : *value.AsMap()) j[key] = ToJson<Json>(item);
      return j;
    }
    case ValueKind::kDetectedObjects: {
      Json j = Json::array();
      for (const auto& d : *value.AsDetectedObjects()) j.push_back(DetectedObjectToJson<Json>(d));
      return j;
    }
    case ValueKind::kIntMap: {
      Json j = Json::object();
      for (const auto& [key, n] : *value.AsIntMap()) j[key] = n;
      return j;
    }
  }
  return Json(nullptr);
}

}  // namespace

nlohmann::json ValueToJson(const Value& value) { return ToJson<nlohmann::json>(value); }
nlohmann::ordered_json ValueToOrderedJson(const Value& value) { return ToJson<nlohmann::ordered_json>(value); }

void to_json(nlohmann::json& j, const Value& value) { j = ValueToJson(value); }
void to_json(nlohmann::ordered_json& j, const Value& value) { j = ValueToOrderedJson(value); }

}  // namespace types
