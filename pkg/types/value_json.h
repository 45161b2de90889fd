// Dynamic values to and from JSON.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/json.h"
#include "pkg/types/value.h"

namespace types {

// Every JSON number becomes a float, whatever its literal looks like (the
// macro document's rule); objects become maps (a later duplicate key wins),
// arrays lists.
Value ValueFromJson(const base::json::Node& node);

// The JSON form of a value. Integers stay JSON integers; a float with an
// integral value within ±2^53 is written as an integer too (1000, not 1000.0);
// other floats as JSON floats (NaN and infinities, which JSON lacks, as
// null); byte strings as standard base64 text; maps with their keys in
// order; detected objects by their field names ("Rectangle" {"Min", "Max"},
// "Center", "Score"). The ordered form keeps those field names in order.
nlohmann::json ValueToJson(const Value& value);
nlohmann::ordered_json ValueToOrderedJson(const Value& value);

// So that `j["value"] = value` works for either JSON type.
void to_json(nlohmann::json& j, const Value& value);
void to_json(nlohmann::ordered_json& j, const Value& value);

// Standard base64 (RFC 4648, with padding).
std::string EncodeBase64(std::string_view bytes);

}  // namespace types
