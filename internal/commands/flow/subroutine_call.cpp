#include "internal/commands/flow/subroutine_call.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/core/property_parser.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/property_resolver.h"

namespace flow {
namespace {

constexpr const char* kSubroutineID = "subRoutineId";

std::vector<types::PropertyDefinition> SubroutineDefinitions() {
  return {
      {kSubroutineID, std::string(types::kPropertyNumber), true, {}, {std::string(types::kSourceStatic)}},
  };
}

std::string TextField(const types::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return {};
  if (const std::string* text = it->second.AsString()) return *text;
  return {};
}

types::PropertyMap ParseArgumentProperties(const types::ValueMap& raw) {
  types::PropertyMap properties;
  auto it = raw.find(std::string(core::kRawInputProperties));
  if (it == raw.end()) return properties;
  const types::ValueList* list = it->second.AsList();
  if (list == nullptr) return properties;
  for (const types::Value& item : *list) {
    const types::ValueMap* map = item.AsMap();
    if (map == nullptr) continue;
    auto property = core::ParseProperty(*map);
    if (!property) continue;
    std::string key = property->Name;
    properties.insert_or_assign(std::move(key), std::move(*property));
  }
  return properties;
}

base::Result<std::map<std::string, types::ResolvedProperty>> resolveProperties(
    const types::PropertyMap& properties, const types::ExecutionContext& ctx) {
  std::map<std::string, types::ResolvedProperty> resolved;
  for (const auto& [name, property] : properties) {
    auto value = ctx.Resolver->Resolve(ctx, property);
    if (!value) return base::Fail(value.error());
    resolved.insert_or_assign(name, types::ResolvedProperty{property.ID, property.Name, property.Type,
                                                            std::move(value->Value)});
  }
  return resolved;
}

base::Result<types::ResolvedInputArgument> buildResolvedInputArgument(const std::string& id, const std::string& name,
                                                                      const types::PropertyMap& properties,
                                                                      const types::ExecutionContext& ctx) {
  auto resolved = resolveProperties(properties, ctx);
  if (!resolved) return base::Fail(resolved.error());
  return types::ResolvedInputArgument{id, name, std::move(*resolved)};
}

}  // namespace

SubroutineArguments parseInputArguments(const core::RawInputValues& rawInputValues) {
  SubroutineArguments arguments;
  for (const core::RawInputValue& raw : rawInputValues) {
    SubroutineArgument argument{TextField(raw, core::kRawInputID), TextField(raw, core::kRawInputName),
                                ParseArgumentProperties(raw)};
    std::string key = argument.id;
    arguments.insert_or_assign(std::move(key), std::move(argument));
  }
  return arguments;
}

SubroutinePCommand::SubroutinePCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                       types::PropertyMap properties, SubroutineArguments inputValues)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandSubroutineCall), std::move(errorConfig)),
      properties_(std::move(properties)),
      inputValues_(std::move(inputValues)) {}

base::Result<SubroutineParams> SubroutinePCommand::resolveSubroutineParams(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  if (resolvedParams_) {
    log.Debug("Using cached parameters");
    return *resolvedParams_;
  }
  log.Debug("Resolving parameters");
  // The resolver's text form writes an integral number as a plain integer
  // (1000000, not 1e+06), which is how the document's keys are written.
  auto key = ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kSubroutineID));
  if (!key) {
    log.Error(key.error(), "Failed to resolve subroutine ID");
    return base::Fail(base::Error::Wrap("failed to resolve subroutine ID: ", key.error()));
  }
  log.Debug("Successfully resolved subroutine ID: '{}'", *key);
  resolvedParams_ = SubroutineParams{std::move(*key)};
  return *resolvedParams_;
}

base::Status SubroutinePCommand::Validate(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Validating command");
  auto params = resolveSubroutineParams(ctx);
  if (!params) {
    log.Error(params.error(), "Validation failed");
    return base::Fail(params.error());
  }
  if (params->subRoutineId.empty()) {
    base::Error err("subroutineId cannot be empty");
    log.Error(err, "Empty subroutineId");
    return base::Fail(std::move(err));
  }
  if (!ctx.IsSubroutineExists(params->subRoutineId)) {
    base::Error err = base::Errorf("subroutineId '{}' does not exist", params->subRoutineId);
    log.Error(err, "SubroutineId does not exist");
    return base::Fail(std::move(err));
  }
  log.Debug("Validation successful");
  return base::Ok();
}

types::ExecutionResult SubroutinePCommand::Execute(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");
  auto params = resolveSubroutineParams(ctx);
  if (!params) {
    log.Error(params.error(), "Failed to resolve parameters");
    return types::NewExecutionResult(
        types::WithError(base::Error::Wrap("failed to resolve parameters: ", params.error())));
  }
  const core::ClearOnExit<SubroutineParams> clear(resolvedParams_, *ctx.Logger, log.Line("Clearing resolved parameters"));
  log.User("📥 Starting subroutine: {}", params->subRoutineId);
  return types::NewExecutionResult(types::WithCallSubroutine(params->subRoutineId));
}

base::Result<types::InputArgumentMap> SubroutinePCommand::GetInputArguments(const types::ExecutionContext& ctx) {
  types::InputArgumentMap arguments;
  for (const auto& [id, argument] : inputValues_) {
    auto resolved = buildResolvedInputArgument(argument.id, argument.name, argument.properties, ctx);
    if (!resolved) return base::Fail(resolved.error());
    arguments.insert_or_assign(id, std::move(*resolved));
  }
  return arguments;
}

std::string SubroutinePCommand::String() const { return fmt::format("SubroutineCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<SubroutinePCommand>> NewSubRoutineCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const core::RawInputValues& rawInputValues) {
  types::ErrorConfig errorConfig{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
  auto properties =
      core::ParseKindProperties(SubroutineDefinitions(), rawProperties, "invalid subroutine command properties: ");
  if (!properties) return base::Fail(properties.error());
  return std::make_shared<SubroutinePCommand>(id, name, std::move(errorConfig), std::move(*properties),
                                              parseInputArguments(rawInputValues));
}

}  // namespace flow
