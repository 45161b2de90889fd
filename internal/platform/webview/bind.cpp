#include "internal/platform/webview/bind.h"

namespace webview {

Json NodeToJson(const base::json::Node& node) {
  using Kind = base::json::Node::Kind;
  switch (node.kind) {
    case Kind::kNull:
      return Json(nullptr);
    case Kind::kBool:
      return Json(node.boolean);
    case Kind::kNumber:
      if (node.is_integer) return Json(node.integer);
      return Json(node.number);
    case Kind::kString:
      return Json(node.text);
    case Kind::kArray: {
      Json list = Json::array();
      for (const auto& item : node.items) list.push_back(NodeToJson(item));
      return list;
    }
    case Kind::kObject: {
      Json object = Json::object();
      // A later duplicate wins, as everywhere in the lenient reader.
      for (const auto& [key, value] : node.members) object[key] = NodeToJson(value);
      return object;
    }
  }
  return Json(nullptr);
}

Operation ContextOperation(std::string name) {
  Operation op;
  op.name = std::move(name);
  op.params = {Param{"ctx", "any"}};
  op.ts_result = "void";
  op.call = [](const base::json::Node&) -> base::Result<Json> {
    return base::Fail("error parsing arguments: a UI context cannot be passed from the UI");
  };
  return op;
}

namespace bind_detail {

base::Status DecodeBytes(const base::json::Node& node, std::string_view what, Bytes* out) {
  using Kind = base::json::Node::Kind;
  out->clear();
  if (node.IsNull()) return base::Ok();
  if (node.kind == Kind::kString) {
    auto bytes = Base64Decode(node.text);
    if (!bytes) return base::Fail(base::Wrapf(bytes.error(), "{}: ", what));
    out->assign(bytes->begin(), bytes->end());
    return base::Ok();
  }
  if (node.kind != Kind::kArray) return base::Fail(base::json::MismatchError(node, what, "bytes"));
  out->reserve(node.items.size());
  for (const auto& item : node.items) {
    if (item.kind != Kind::kNumber || !item.is_integer || item.integer < 0 || item.integer > 255) {
      return base::Fail(base::json::MismatchError(item, what, "byte"));
    }
    out->push_back(static_cast<uint8_t>(item.integer));
  }
  return base::Ok();
}

base::Status DecodeInteger(const base::json::Node& node, std::string_view what, int64_t min, uint64_t max,
                           int64_t* out_signed, uint64_t* out_unsigned) {
  if (node.kind != base::json::Node::Kind::kNumber || !node.is_integer) {
    return base::Fail(base::json::MismatchError(node, what, "integer"));
  }
  int64_t v = node.integer;
  if (v < min || (v >= 0 && static_cast<uint64_t>(v) > max)) {
    return base::Fail(base::json::MismatchError(node, what, "integer out of range"));
  }
  *out_signed = v;
  *out_unsigned = static_cast<uint64_t>(v);
  return base::Ok();
}

Json EncodeDouble(double value) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kExact) {
    return Json(static_cast<int64_t>(value));
  }
  if (!std::isfinite(value)) return Json(nullptr);
  return Json(value);
}

}  // namespace bind_detail

}  // namespace webview
