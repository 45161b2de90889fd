// JSON as the stand-in keeps it: outside JSON (request bodies, the records
// file) is read with the lenient reader and turned into ordered trees, in
// which the stand-in keeps its records and from which it writes answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json.h"

namespace standin {

using Json = nlohmann::ordered_json;

// Whole numbers that fit int64 stay integers; every other number is a double.
Json ToJson(const base::json::Node& node);
// Parses with the lenient reader (nesting up to 256).
base::Result<Json> ParseJson(std::string_view text);

// Member access that tolerates a missing key or a null.
const Json* Member(const Json& object, std::string_view key);
std::string TextOr(const Json& object, std::string_view key, std::string fallback = "");
// A whole number: an integer, or a float without fraction.
std::optional<int64_t> IntOf(const Json& value);
std::optional<int64_t> IntMember(const Json& object, std::string_view key);

}  // namespace standin
