#include "standin/json_util.h"

#include <cmath>

namespace standin {

Json ToJson(const base::json::Node& node) {
  using Kind = base::json::Node::Kind;
  switch (node.kind) {
    case Kind::kNull:
      return nullptr;
    case Kind::kBool:
      return node.boolean;
    case Kind::kNumber:
      if (node.is_integer) return node.integer;
      return node.number;
    case Kind::kString:
      return node.text;
    case Kind::kArray: {
      Json out = Json::array();
      for (const auto& item : node.items) out.push_back(ToJson(item));
      return out;
    }
    case Kind::kObject: {
      Json out = Json::object();
      // A later duplicate wins, as everywhere in the reader.
      for (const auto& [key, value] : node.members) out[key] = ToJson(value);
      return out;
    }
  }
  return nullptr;
}

base::Result<Json> ParseJson(std::string_view text) {
  auto node = base::json::Parse(text, 256);
  if (!node) return base::Fail(node.error());
  return ToJson(*node);
}

const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string TextOr(const Json& object, std::string_view key, std::string fallback) {
  const Json* v = Member(object, key);
  if (v == nullptr || !v->is_string()) return fallback;
  return v->get<std::string>();
}

std::optional<int64_t> IntOf(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<int64_t> IntMember(const Json& object, std::string_view key) {
  const Json* v = Member(object, key);
  if (v == nullptr) return std::nullopt;
  return IntOf(*v);
}

}  // namespace standin
