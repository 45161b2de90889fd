#include "dto/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dto {

using base::json::Node;

namespace {

void AppendText(const Node& node, std::string& out) {
  switch (node.kind) {
    case Node::Kind::kNull:
      out += "null";
      return;
    case Node::Kind::kBool:
      out += node.boolean ? "true" : "false";
      return;
    case Node::Kind::kNumber:
      out += node.text;
      return;
    case Node::Kind::kString:
      out += Json(node.text).dump();
      return;
    case Node::Kind::kArray: {
      out += '[';
      for (size_t i = 0; i < node.items.size(); ++i) {
        if (i > 0) out += ',';
        AppendText(node.items[i], out);
      }
      out += ']';
      return;
    }
    case Node::Kind::kObject: {
      out += '{';
      for (size_t i = 0; i < node.members.size(); ++i) {
        if (i > 0) out += ',';
        out += Json(node.members[i].first).dump();
        out += ':';
        AppendText(node.members[i].second, out);
      }
      out += '}';
      return;
    }
  }
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string NodeText(const Node& node) {
  std::string out;
  AppendText(node, out);
  return out;
}

Json NodeToJson(const Node& node) {
  switch (node.kind) {
    case Node::Kind::kNull:
      return nullptr;
    case Node::Kind::kBool:
      return node.boolean;
    case Node::Kind::kNumber: {
      if (node.is_integer) return node.integer;
      uint64_t big = 0;
      if (AllDigits(node.text)) {
        auto [end, ec] = std::from_chars(node.text.data(), node.text.data() + node.text.size(), big);
        if (ec == std::errc() && end == node.text.data() + node.text.size()) return big;
      }
      return node.number;
    }
    case Node::Kind::kString:
      return node.text;
    case Node::Kind::kArray: {
      Json list = Json::array();
      for (const Node& item : node.items) list.push_back(NodeToJson(item));
      return list;
    }
    case Node::Kind::kObject: {
      Json object = Json::object();
      for (const auto& [key, value] : node.members) object[key] = NodeToJson(value);
      return object;
    }
  }
  return nullptr;
}

base::Status ReadInt(const Node& node, std::string_view what, int64_t* out) {
  if (node.kind != Node::Kind::kNumber) return base::Fail(base::json::MismatchError(node, what, "integer"));
  if (node.is_integer) {
    *out = node.integer;
    return base::Ok();
  }
  // 2^63 is exact as a double; everything below it that is whole converts.
  constexpr double kLimit = 9223372036854775808.0;
  double v = node.number;
  if (!std::isfinite(v) || std::trunc(v) != v || v >= kLimit || v < -kLimit) {
    return base::Fail(base::json::MismatchError(node, what, "integer"));
  }
  *out = static_cast<int64_t>(v);
  return base::Ok();
}

base::Status ReadUint(const Node& node, std::string_view what, uint64_t max, uint64_t* out) {
  std::string_view wanted =
      max == std::numeric_limits<uint32_t>::max() ? "unsigned 32-bit integer" : "unsigned integer";
  auto mismatch = [&] { return base::Fail(base::json::MismatchError(node, what, wanted)); };
  if (node.kind != Node::Kind::kNumber) return mismatch();
  uint64_t value = 0;
  if (node.is_integer) {
    if (node.integer < 0) return mismatch();
    value = static_cast<uint64_t>(node.integer);
  } else if (AllDigits(node.text)) {
    auto [end, ec] = std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
    if (ec != std::errc() || end != node.text.data() + node.text.size()) return mismatch();
  } else {
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    double v = node.number;
    if (!std::isfinite(v) || std::trunc(v) != v || v < 0 || v >= kLimit) return mismatch();
    value = static_cast<uint64_t>(v);
  }
  if (value > max) return mismatch();
  *out = value;
  return base::Ok();
}

}  // namespace dto
