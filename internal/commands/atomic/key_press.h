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
#include "internal/commands/core/command.h"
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

// Execute presses the key; the device's error is returned as it is.
class KeyPressCommand : public core::ResolvingCommand<KeyPressParams> {
 public:
  // `modifiersFromDocument`: whether the document gave `modifiers` (the
  // parser's default is taken as it is, a document's list is normalised).
  KeyPressCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                  bool modifiersFromDocument);

  // "KeyPressCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<KeyPressParams> resolveKeyPressParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<KeyPressParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const KeyPressParams& p,
                             const core::CommandLog& log) override;
  base::Result<std::vector<std::string>> resolveModifiers(const types::ExecutionContext& ctx);

  bool modifiersFromDocument_ = false;
};

// Fails with "invalid key press command properties: <cause>".
base::Result<std::shared_ptr<KeyPressCommand>> NewKeyPressCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval);

}  // namespace atomic
