// A stored value with the storage code its writer gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/types/kinds.h"
#include "pkg/types/value.h"

namespace types {

struct TypedValue {
  StorageType Type = kStorageAny;
  types::Value Value;

  // Each getter answers only for its own kind and converts nothing: GetInt
  // of a stored float 3.0 is nullopt, and so is GetFloat of an integer 3.
  std::optional<int64_t> GetInt() const { return Value.AsInt(); }
  std::optional<double> GetFloat() const { return Value.AsFloat(); }
  std::optional<std::string> GetString() const {
    if (const std::string* s = Value.AsString()) return *s;
    return std::nullopt;
  }
  std::optional<bool> GetBool() const { return Value.AsBool(); }

  friend bool operator==(const TypedValue&, const TypedValue&) = default;
};

}  // namespace types
