#include "services/blocks/settings_json.h"

#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "pkg/types/value_json.h"

namespace blocks {

namespace {

using base::Ok;
using base::Status;
using base::json::Node;

// JSON has no NaN or infinity; writing them as null would silently change
// the setting, so encoding fails instead.
Status CheckEncodable(const types::Value& value) {
  if (auto f = value.AsFloat(); f && !std::isfinite(*f)) {
    return base::Fail(base::Errorf("json: unsupported value: {}", base::FormatFloat(*f)));
  }
  if (const auto* list = value.AsList()) {
    for (const auto& item : *list) {
      auto status = CheckEncodable(item);
      if (!status) return status;
    }
  }
  if (const auto* map = value.AsMap()) {
    for (const auto& [key, item] : *map) {
      auto status = CheckEncodable(item);
      if (!status) return status;
    }
  }
  return Ok();
}

}  // namespace

base::Result<std::string> EncodeSettingsMap(const types::ValueMap& map) {
  types::Value value(map);
  auto status = CheckEncodable(value);
  if (!status) return base::Fail(std::move(status.error()));
  try {
    // Invalid UTF-8 becomes U+FFFD rather than failing the whole settings map.
    return types::ValueToJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& ex) {
    return base::Fail(base::Errorf("json: {}", ex.what()));
  }
}

Status ReadOptionalText(const Node& node, std::string_view what, std::optional<std::string>* out) {
  if (node.IsNull()) {
    out->reset();
    return Ok();
  }
  if (node.kind != Node::Kind::kString) return base::Fail(base::json::MismatchError(node, what, "string"));
  *out = node.text;
  return Ok();
}

Status ReadOptionalInt(const Node& node, std::string_view what, std::optional<int64_t>* out) {
  if (node.IsNull()) {
    out->reset();
    return Ok();
  }
  if (node.kind != Node::Kind::kNumber || !node.is_integer) {
    return base::Fail(base::json::MismatchError(node, what, "integer"));
  }
  *out = node.integer;
  return Ok();
}

Status ReadOptionalFloat(const Node& node, std::string_view what, std::optional<double>* out) {
  if (node.IsNull()) {
    out->reset();
    return Ok();
  }
  if (node.kind != Node::Kind::kNumber) return base::Fail(base::json::MismatchError(node, what, "number"));
  *out = node.number;
  return Ok();
}

base::Result<Node> DecodeSettingsText(std::string_view text) {
  return base::json::ParseLimited(text, base::json::kMaxSettingsMapBytes, "settings map");
}

std::optional<MapDecodeError> DecodeMapOnto(const types::ValueMap& map, SettingsConfig* record) {
  auto text = EncodeSettingsMap(map);
  if (!text) return MapDecodeError{MapDecodeStep::kEncode, std::move(text.error())};
  auto root = DecodeSettingsText(*text);
  if (!root) return MapDecodeError{MapDecodeStep::kDecode, std::move(root.error())};
  auto status = record->ReadJson(*root);
  if (!status) return MapDecodeError{MapDecodeStep::kDecode, std::move(status.error())};
  return std::nullopt;
}

}  // namespace blocks
