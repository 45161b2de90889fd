// Component records nested in block settings: a number given directly or
// taken from another block, a template image, a screenshot source, a text
// filter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "pkg/types/value.h"
#include "services/blocks/rules.h"

namespace blocks {

struct ValueSelection {
  std::string BlockConfigSourceOption;
  // "input-…" names a macro input node, "var-…" a create-variable node.
  std::optional<std::string> ReferenceBlockID;
  std::optional<std::string> PropertyPath;  // which output of that block
  std::optional<double> Value;

  static ValueSelection Static(double value);
  static ValueSelection StaticWithoutValue();
  static ValueSelection Reference();

  // An empty option becomes "static" when a value is given, else
  // "reference" when a block is referenced, else stays empty.
  void DefaultSourceOption();

  std::optional<FieldErrors> Validate() const;
  // All four keys; absent members as null.
  types::ValueMap ToMap() const;
  // The selection as a "number" property named `name`.
  types::ValueMap ToExecutionConfigProperty(std::string_view name) const;
  // Likewise with another value type.
  types::ValueMap ToProperty(std::string_view name, std::string_view type) const;

  friend bool operator==(const ValueSelection&, const ValueSelection&) = default;
};

// The log block's variable: every member optional, never validated.
struct OptionalValueSelection {
  std::optional<std::string> BlockConfigSourceOption;
  std::optional<std::string> ReferenceBlockID;
  std::optional<std::string> PropertyPath;
  std::optional<double> Value;

  types::ValueMap ToMap() const;
  friend bool operator==(const OptionalValueSelection&, const OptionalValueSelection&) = default;
};

// A template image as the user's image library describes it.
struct Image {
  std::optional<int64_t> ID;
  std::optional<std::string> Name;
  std::optional<std::string> URL;

  std::optional<FieldErrors> Validate() const;
  types::ValueMap ToMap() const;
  friend bool operator==(const Image&, const Image&) = default;
};

struct ScreenShot {
  std::string Source;  // ScreenshotSource
  // The block whose captured image is used when Source is "previous-block".
  std::optional<std::string> ReferenceBlockID;

  static ScreenShot SelfCapture();

  std::optional<FieldErrors> Validate() const;
  types::ValueMap ToMap() const;
  friend bool operator==(const ScreenShot&, const ScreenShot&) = default;
};

struct TextFilter {
  std::string FilterType;  // TextFilterType
  std::optional<int64_t> MinValue;
  std::optional<int64_t> MaxValue;
  std::optional<std::string> Pattern;  // a regular expression

  static TextFilter None();

  std::optional<FieldErrors> Validate() const;
  types::ValueMap ToMap() const;
  friend bool operator==(const TextFilter&, const TextFilter&) = default;
};

// Decoding onto an existing record; `what` names it in mismatch errors.
base::Status ReadJson(const base::json::Node& node, std::string_view what, ValueSelection* out);
base::Status ReadJson(const base::json::Node& node, std::string_view what, OptionalValueSelection* out);
base::Status ReadJson(const base::json::Node& node, std::string_view what, Image* out);
base::Status ReadJson(const base::json::Node& node, std::string_view what, ScreenShot* out);
base::Status ReadJson(const base::json::Node& node, std::string_view what, TextFilter* out);

}  // namespace blocks
