// The settings records of configurable blocks: the shared interface and the
// enumerations their fields hold. Enumerations are plain texts: a field holds
// whatever text arrives, and only the checks restrict it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "services/blocks/flow.h"
#include "services/blocks/rules.h"

namespace blocks {

// BlockConfigSourceOption
inline constexpr std::string_view kSourceStatic = "static";
inline constexpr std::string_view kSourceReference = "reference";

// ClickBehavior
inline constexpr std::string_view kClickFirstMatch = "firstMatch";
inline constexpr std::string_view kClickAllMatches = "allMatches";
inline constexpr std::string_view kClickRandomMatch = "randomMatch";

// ClickSettings
inline constexpr std::string_view kClickCenter = "center";
inline constexpr std::string_view kClickTopLeft = "topLeft";
inline constexpr std::string_view kClickTopRight = "topRight";
inline constexpr std::string_view kClickBottomLeft = "bottomLeft";
inline constexpr std::string_view kClickBottomRight = "bottomRight";

// ClickType
inline constexpr std::string_view kClickSingle = "single";
inline constexpr std::string_view kClickDouble = "double";
inline constexpr std::string_view kClickRight = "right";

// ScreenshotSource
inline constexpr std::string_view kScreenshotSelfCapture = "self-capture";
inline constexpr std::string_view kScreenshotPreviousBlock = "previous-block";

// TextFilterType
inline constexpr std::string_view kFilterNone = "none";
inline constexpr std::string_view kFilterPattern = "pattern";
inline constexpr std::string_view kFilterIntegerOnly = "integerOnly";
inline constexpr std::string_view kFilterFloatOnly = "floatOnly";

// VariableOperation
inline constexpr std::string_view kOperationAdd = "add";
inline constexpr std::string_view kOperationSubtract = "subtract";
inline constexpr std::string_view kOperationMultiply = "multiply";
inline constexpr std::string_view kOperationDivide = "divide";
inline constexpr std::string_view kOperationSet = "set";

// Operator
inline constexpr std::array<std::string_view, 6> kOperators = {"==", "!=", ">", "<", ">=", "<="};

// IterationType
inline constexpr std::string_view kIterationInfinite = "infinite";
inline constexpr std::string_view kIterationCounter = "counter";

// KeyPressBlockModifier
inline constexpr std::array<std::string_view, 4> kKeyPressModifiers = {"alt", "ctrl", "meta", "shift"};
bool IsValidKeyPressModifier(std::string_view modifier);

// Messages shared by several records.
inline constexpr std::string_view kLabelRequired = "Label is required";
inline constexpr std::string_view kLabelLength100 = "Label must be between 1 and 100 characters";
inline constexpr std::string_view kLabelLength255 = "Label must be between 1 and 255 characters";

// Every settings record.
class ValidatableConfig {
 public:
  virtual ~ValidatableConfig() = default;
  // Nothing when the record passes, else its failing fields. The checks run
  // on a prepared copy (trimmed texts, defaulted source options); click,
  // swipe and input-text records also keep the defaulted source options of
  // their selections, so that those reach their maps.
  virtual std::optional<FieldErrors> Validate() = 0;
};

// What the config factory table makes: a record of any configurable type.
class SettingsConfig : public ValidatableConfig {
 public:
  // Decodes a JSON object onto the record: present keys replace, missing
  // keys keep, nested objects merge.
  virtual base::Status ReadJson(const base::json::Node& object) = 0;
  // Every field under its JSON key (absent values as null), with `isValid`
  // the outcome of a fresh check.
  virtual BlockConfig ToBlockConfig() const = 0;
  virtual ExecutionConfig ToExecutionConfig() const = 0;
  // The outcome of the last check, as recorded in `isValid`.
  virtual bool Valid() const = 0;
};

}  // namespace blocks
