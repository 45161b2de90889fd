// The lenient JSON reader: peers (the maker's server, the UI) write keys in
// whatever letter case they like and add keys we do not know. Records match
// a key exactly, else regardless of letter case; unknown keys are ignored;
// a later duplicate wins; null leaves a field as it is. The document keeps
// its members in order with duplicates, which a map-based tree would lose.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base::json {

struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  // kString: the decoded text. kNumber: the literal as written ("1.50", "1e3").
  std::string text;
  // kNumber: the value as a float (every JSON number has one).
  double number = 0;
  // kNumber: the literal is a whole number without point or exponent that
  // fits int64; `integer` then holds it exactly.
  bool is_integer = false;
  int64_t integer = 0;
  std::vector<Node> items;                             // kArray
  std::vector<std::pair<std::string, Node>> members;   // kObject, in document order

  bool IsNull() const { return kind == Kind::kNull; }
  // "null", "bool", "number", "string", "array", "object": for messages.
  std::string_view KindName() const;
};

inline constexpr int kDefaultMaxDepth = 128;

// Parses one JSON text (surrounding white space allowed, nothing else).
// Nesting deeper than `max_depth` arrays/objects fails cleanly.
Result<Node> Parse(std::string_view text, int max_depth = kDefaultMaxDepth);

}  // namespace base::json
