// JSON of the server's records. Writing follows the server's contract
// exactly: keys in the records' order, nulls where a reference is empty,
// keys left out where a record says so. Reading goes through the lenient
// reader: keys the records lack are ignored, missing keys leave a field as
// it was, and integer fields also take integral floats ("5.0", "1e3"),
// which some JSON writers produce for whole numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json.h"

namespace dto {

using Json = nlohmann::ordered_json;

// A JSON value kept undecoded: the text exactly as the peer wrote its
// tokens (numbers keep their literal), without the white space between them.
struct RawJson {
  std::string Text;
  friend bool operator==(const RawJson&, const RawJson&) = default;
};

// An object of raw lists, keys in document order.
using RawListMap = std::vector<std::pair<std::string, std::vector<RawJson>>>;

// The JSON text of a parsed node, literals as written.
std::string NodeText(const base::json::Node& node);
// The node as a free-form value: whole numbers that fit become integers,
// other numbers floats; a repeated key keeps its first place and last value.
Json NodeToJson(const base::json::Node& node);

// Integers read from numbers that are whole, including integral floats;
// fractions, out-of-range values and other kinds fail with the reader's
// mismatch error naming `what`.
base::Status ReadInt(const base::json::Node& node, std::string_view what, int64_t* out);
base::Status ReadUint(const base::json::Node& node, std::string_view what, uint64_t max, uint64_t* out);

// Encodes a record; records declare `Json ToJson(const T&)` beside them.
template <typename T>
std::string EncodeJson(const T& value) {
  return ToJson(value).dump();
}

// Parses `text` and reads it into a fresh T through its ReadJson.
template <typename T>
base::Result<T> DecodeJson(std::string_view text) {
  auto root = base::json::Parse(text);
  if (!root) return base::Fail(std::move(root.error()));
  T value{};
  auto status = ReadJson(*root, &value);
  if (!status) return base::Fail(std::move(status.error()));
  return value;
}

}  // namespace dto

// Declares a record's writer (`ToJson`) and reader (`ReadJson`, which reads
// onto the record: keys the JSON lacks keep their value).
#define DTO_DECLARE_JSON(Type)    \
  Json ToJson(const Type& value); \
  base::Status ReadJson(const base::json::Node& node, Type* out);
