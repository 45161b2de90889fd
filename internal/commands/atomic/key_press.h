// `key_press`: presses one key given by its key code. Duration and
// modifiers are checked and logged; only the key code reaches the device.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

struct KeyPressParams {
  int64_t Key = 0;
  // Checked only; not passed to the device.
  int64_t Duration = 0;
  // Checked and logged only; not passed to the device.
  std::vector<std::string> Modifiers;

  friend bool operator==(const KeyPressParams&, const KeyPressParams&) = default;
};

// The modifiers a key press may name, after trimming and lower-casing.
inline constexpr std::array<std::string_view, 6> kModifierSet = {"ctrl", "alt", "shift", "command", "win", "super"};

// key (required), duration (100), modifiers (an empty list).
std::vector<types::PropertyDefinition> KeyPressPropertyDefinitions();

// Each modifier, trimmed and lower-cased, must be in kModifierSet; the
// first that is not fails with "invalid modifier: <trimmed, lower-cased>".
base::Status validateModifiers(const std::vector<std::string>& modifiers);

class KeyPressCommand : public core::BaseCommand {
 public:
  // `modifiersFromDocument`: whether the document gave `modifiers` (the
  // parser's default is taken as it is, a document's list is normalised).
  KeyPressCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                  bool modifiersFromDocument);

  // Resolves and checks the parameters, keeping them for Execute.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  // Presses the key; the device's error is returned as it is.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // "KeyPressCommand: <name> (<id>)".
  std::string String() const override;

  const types::PropertyMap& ParsedProperties() const { return properties_; }
  bool HasResolvedParams() const { return resolvedParams_.has_value(); }

 private:
  base::Result<KeyPressParams> resolveKeyPressParams(const types::ExecutionContext& ctx);
  base::Result<std::vector<std::string>> resolveModifiers(const types::ExecutionContext& ctx);

  types::PropertyMap properties_;
  bool modifiersFromDocument_ = false;
  std::optional<KeyPressParams> resolvedParams_;
};

// Fails with "invalid key press command properties: <cause>".
base::Result<std::shared_ptr<KeyPressCommand>> NewKeyPressCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval);

}  // namespace atomic
