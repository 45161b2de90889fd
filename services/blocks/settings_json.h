// Settings maps to and from records. A map is encoded as JSON text and that
// text decoded onto a record, so the record's field kinds decide what fits:
// integer fields take only whole-number literals, texts only texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "pkg/types/value.h"
#include "services/blocks/settings.h"

namespace blocks {

// The JSON text of a settings map. Fails on values JSON cannot hold (NaN,
// infinities); integral floats are written as integers.
base::Result<std::string> EncodeSettingsMap(const types::ValueMap& map);

// Readers for optional fields: null makes the field absent, a value of the
// right kind makes it present; `what` names the field in mismatch errors.
base::Status ReadOptionalText(const base::json::Node& node, std::string_view what, std::optional<std::string>* out);
base::Status ReadOptionalInt(const base::json::Node& node, std::string_view what, std::optional<int64_t>* out);
base::Status ReadOptionalFloat(const base::json::Node& node, std::string_view what, std::optional<double>* out);

// An optional nested record: null makes it absent; an object merges into the
// present record, or into a new empty one when it was absent.
template <typename T, typename Read>
base::Status ReadOptionalRecord(const base::json::Node& node, std::optional<T>* out, Read&& read) {
  if (node.IsNull()) {
    out->reset();
    return base::Ok();
  }
  if (!out->has_value()) out->emplace();
  return read(node, &**out);
}

// The JSON text of a settings map as a document; a text larger than
// base::json::kMaxSettingsMapBytes is refused before decoding ("json:
// settings map of N bytes exceeds the limit of M bytes").
base::Result<base::json::Node> DecodeSettingsText(std::string_view text);

enum class MapDecodeStep { kEncode, kDecode };

struct MapDecodeError {
  MapDecodeStep Step;
  base::Error Error;
};

// Encodes `map` and decodes it onto `record`; the failed step on error.
std::optional<MapDecodeError> DecodeMapOnto(const types::ValueMap& map, SettingsConfig* record);

// The from-map makers' shared steps: decode onto `record` (which holds the
// defaults), check it and record the outcome. Nothing when the map does not
// fit the record; `failure`, when given, receives why.
template <typename R>
std::optional<R> MakeFromMap(R record, const types::ValueMap& map, std::optional<MapDecodeError>* failure = nullptr) {
  if (auto error = DecodeMapOnto(map, &record)) {
    if (failure != nullptr) *failure = std::move(*error);
    return std::nullopt;
  }
  record.IsValid = !record.Validate().has_value();
  return record;
}

// Value helpers for the blockConfig maps: absent as null.
template <typename T>
types::Value OrNull(const std::optional<T>& value) {
  if (!value) return types::Value();
  return types::Value(*value);
}

}  // namespace blocks
