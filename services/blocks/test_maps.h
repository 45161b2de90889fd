// Test helpers: settings maps written as JSON text, as the UI sends them
// (every number a float), and results compared as canonical JSON text, so
// that number kinds count (1000 and 1000.0 differ).
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "pkg/types/value.h"
#include "pkg/types/value_json.h"

namespace blocks::test_maps {

inline types::ValueMap MapFromJson(std::string_view text) {
  auto node = base::json::Parse(text);
  EXPECT_TRUE(node.has_value()) << text;
  if (!node) return {};
  types::Value value = types::ValueFromJson(*node);
  EXPECT_TRUE(value.IsMap()) << text;
  if (!value.IsMap()) return {};
  return *value.AsMap();
}

// Sorted keys, integers without a fraction, floats with one.
inline std::string CanonicalJson(std::string_view json_text) { return nlohmann::json::parse(json_text).dump(); }

inline std::string Canonical(const types::Value& value) { return types::ValueToJson(value).dump(); }

}  // namespace blocks::test_maps
