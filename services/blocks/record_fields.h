// Field readers shared by the settings records' decoders, for the
// RecordReader's Custom fields. `record` and `key` name the field in
// mismatch errors ("ClickBlockConfig.delay").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "services/blocks/components.h"
#include "services/blocks/settings_json.h"

namespace blocks::fields {

using ReadFn = std::function<base::Status(const base::json::Node&)>;

inline std::string Name(std::string_view record, std::string_view key) {
  return std::string(record) + "." + std::string(key);
}

inline ReadFn OptionalInt(std::string_view record, std::string_view key, std::optional<int64_t>* out) {
  return [name = Name(record, key), out](const base::json::Node& node) { return ReadOptionalInt(node, name, out); };
}

inline ReadFn OptionalText(std::string_view record, std::string_view key, std::optional<std::string>* out) {
  return [name = Name(record, key), out](const base::json::Node& node) { return ReadOptionalText(node, name, out); };
}

inline ReadFn OptionalFloat(std::string_view record, std::string_view key, std::optional<double>* out) {
  return [name = Name(record, key), out](const base::json::Node& node) { return ReadOptionalFloat(node, name, out); };
}

// A nested record that is always there: an object merges into it, null
// leaves it as it is.
template <typename T>
ReadFn Nested(std::string_view record, std::string_view key, T* out) {
  return [name = Name(record, key), out](const base::json::Node& node) { return ReadJson(node, name, out); };
}

// An optional nested record: null makes it absent.
template <typename T>
ReadFn OptionalNested(std::string_view record, std::string_view key, std::optional<T>* out) {
  return [name = Name(record, key), out](const base::json::Node& node) {
    return ReadOptionalRecord(node, out,
                              [&name](const base::json::Node& n, T* value) { return ReadJson(n, name, value); });
  };
}

// A list of texts that replaces the field; null empties it.
inline ReadFn TextList(std::string_view record, std::string_view key, std::vector<std::string>* out) {
  return [name = Name(record, key), out](const base::json::Node& node) {
    auto read_item = [&name](const base::json::Node& item, std::string* text) -> base::Status {
      if (item.IsNull()) return base::Ok();
      if (item.kind != base::json::Node::Kind::kString) {
        return base::Fail(base::json::MismatchError(item, name, "string"));
      }
      *text = item.text;
      return base::Ok();
    };
    return base::json::ReadList(node, name, out, read_item);
  };
}

}  // namespace blocks::fields
