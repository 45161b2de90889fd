#include "internal/commands/atomic/key_press.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/device.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/value_format.h"

namespace atomic {

namespace {

std::string TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "[ctrl shift]", as a list of texts prints.
std::string ListText(const std::vector<std::string>& items) { return fmt::format("[{}]", fmt::join(items, " ")); }

bool FromDocument(const core::RawProperties& raw, std::string_view property) {
  if (!raw) return false;
  return std::any_of(raw->begin(), raw->end(), [&](const core::RawProperty& p) {
    auto it = p.find(std::string(core::kRawName));
    if (it == p.end()) return false;
    const std::string* name = it->second.AsString();
    return name != nullptr && *name == property;
  });
}

}  // namespace

std::vector<types::PropertyDefinition> KeyPressPropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  return {
      {"key", number, true, {}, StaticSource()},
      {"duration", number, false, int64_t{100}, StaticSource()},
      {"modifiers", std::string(types::kPropertyStringArray), false, types::ValueList{}, StaticSource()},
  };
}

base::Status validateModifiers(const std::vector<std::string>& modifiers) {
  for (const std::string& modifier : modifiers) {
    std::string normalised = Lower(TrimSpace(modifier));
    if (std::find(kModifierSet.begin(), kModifierSet.end(), normalised) == kModifierSet.end()) {
      return base::Fail(base::Errorf("invalid modifier: {}", normalised));
    }
  }
  return base::Ok();
}

KeyPressCommand::KeyPressCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                 types::PropertyMap properties, bool modifiersFromDocument)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandKeyPress, std::move(errorConfig),
                       std::move(properties)),
      modifiersFromDocument_(modifiersFromDocument) {}

base::Result<std::vector<std::string>> KeyPressCommand::resolveModifiers(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Resolving modifiers");
  auto resolved = ctx.Resolver->Resolve(ctx, Property("modifiers"));
  if (!resolved) {
    base::Error err = base::Error::Wrap("failed to resolve modifiers: ", resolved.error());
    log.Error(err, "Failed to resolve modifiers");
    return base::Fail(std::move(err));
  }
  const types::Value& value = resolved->Value;
  if (value.IsNull()) return std::vector<std::string>{};
  const types::ValueList* list = value.AsList();
  if (list == nullptr) {
    base::Error err("invalid modifiers type");
    log.Error(err, "Unexpected modifiers type");
    return base::Fail(std::move(err));
  }

  std::vector<std::string> modifiers;
  if (!modifiersFromDocument_) {
    // The parser's default: a list of texts, taken unchanged.
    for (const types::Value& item : *list) modifiers.push_back(item.AsString() ? *item.AsString() : std::string());
    log.Debug("Resolved modifiers as string array: {}", ListText(modifiers));
    return modifiers;
  }
  for (const types::Value& item : *list) {
    const std::string* text = item.AsString();
    if (text == nullptr) {
      base::Error err("modifier must be a string");
      log.Error(err, "Invalid modifier type");
      return base::Fail(std::move(err));
    }
    modifiers.push_back(Lower(TrimSpace(*text)));
  }
  log.Debug("Converted modifiers from interface array: {}", ListText(modifiers));
  return modifiers;
}

base::Result<KeyPressParams> KeyPressCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                           const core::CommandLog& log) {
  KeyPressParams p;
  auto key = ctx.Resolver->ResolveInt(ctx, Property("key"));
  if (!key) {
    base::Error err = base::Error::Wrap("failed to resolve key: ", key.error());
    log.Error(err, "Failed to resolve key");
    return base::Fail(std::move(err));
  }
  if (*key == 0) {
    base::Error err("key cannot be empty");
    log.Error(err, "Invalid key value");
    return base::Fail(std::move(err));
  }
  p.Key = *key;
  auto duration = ctx.Resolver->ResolveInt(ctx, Property("duration"));
  if (!duration) {
    base::Error err = base::Error::Wrap("failed to resolve duration: ", duration.error());
    log.Error(err, "Failed to resolve duration");
    return base::Fail(std::move(err));
  }
  if (*duration < 0) {
    base::Error err("duration cannot be negative");
    log.Error(err, "Invalid duration value");
    return base::Fail(std::move(err));
  }
  p.Duration = *duration;
  auto modifiers = resolveModifiers(ctx);
  if (!modifiers) return base::Fail(modifiers.error());
  p.Modifiers = std::move(*modifiers);

  log.Debug("Validating modifiers");
  if (auto valid = validateModifiers(p.Modifiers); !valid) {
    log.Error(valid.error(), "Invalid modifiers");
    return base::Fail(valid.error());
  }

  log.Debug("Successfully resolved parameters: key={}, duration={}, modifiers={}", p.Key, p.Duration,
            ListText(p.Modifiers));
  return p;
}

types::ExecutionResult KeyPressCommand::Run(const types::ExecutionContext& ctx, const KeyPressParams& p,
                                            const core::CommandLog& log) {
  const std::string joined = fmt::format("{}", fmt::join(p.Modifiers, ", "));
  const std::string suffix = p.Modifiers.empty() ? std::string() : " with modifiers " + joined;
  log.User("Pressing key {}{}", p.Key, suffix);
  if (!p.Modifiers.empty()) {
    // The line above names the modifiers, yet the device gets the key code
    // alone: say so, lest the log read as a chord having been pressed.
    log.Warn("Modifiers {} are not applied: only key {} is sent to the device", joined, p.Key);
  }
  if (auto pressed = ctx.Device->PressKey(ctx, p.Key); !pressed) {
    log.Error(pressed.error(), "Failed to press key {}", p.Key);
    return types::NewExecutionResult(types::WithError(pressed.error()));
  }
  log.User("Successfully pressed key {}{}", p.Key, suffix);
  return types::NewExecutionResult();
}

std::string KeyPressCommand::String() const { return fmt::format("KeyPressCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<KeyPressCommand>> NewKeyPressCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& rawProperties,
                                                                  types::ErrorAction errorAction,
                                                                  std::string errorTargetBlockId, int64_t maxRetries,
                                                                  std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<KeyPressCommand>(
      KeyPressPropertyDefinitions(), "invalid key press command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval),
      FromDocument(rawProperties, "modifiers"));
}

}  // namespace atomic
