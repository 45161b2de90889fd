#include "internal/commands/flow/subroutine_call.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/core/command_log.h"
#include "internal/commands/flow/lines.h"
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

base::Result<std::map<std::string, types::ResolvedProperty>> resolveProperties(const types::PropertyMap& properties,
                                                                               const types::ExecutionContext& ctx) {
  std::map<std::string, types::ResolvedProperty> resolved;
  for (const auto& [name, property] : properties) {
    auto value = ctx.Resolver->Resolve(ctx, property);
    if (!value) return base::Fail(value.error());
    resolved.insert_or_assign(
        name, types::ResolvedProperty{property.ID, property.Name, property.Type, std::move(value->Value)});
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
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandSubroutineCall, std::move(errorConfig),
                       std::move(properties), kFlowLines),
      inputValues_(std::move(inputValues)) {}

base::Result<SubroutineParams> SubroutinePCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                                const core::CommandLog& log) {
  // The resolver's text form writes an integral number as a plain integer
  // (1000000, not 1e+06), which is how the document's keys are written.
  auto key = ctx.Resolver->ResolveString(ctx, Property(kSubroutineID));
  if (!key) {
    log.Error(key.error(), "Failed to resolve subroutine ID");
    return base::Fail(base::Error::Wrap("failed to resolve subroutine ID: ", key.error()));
  }
  log.Debug("Successfully resolved subroutine ID: '{}'", *key);
  return SubroutineParams{std::move(*key)};
}

base::Status SubroutinePCommand::CheckParams(const types::ExecutionContext& ctx, const SubroutineParams& params,
                                             const core::CommandLog& log) {
  if (params.subRoutineId.empty()) {
    base::Error err("subroutineId cannot be empty");
    log.Error(err, "Empty subroutineId");
    return base::Fail(std::move(err));
  }
  if (!ctx.IsSubroutineExists(params.subRoutineId)) {
    base::Error err = base::Errorf("subroutineId '{}' does not exist", params.subRoutineId);
    log.Error(err, "SubroutineId does not exist");
    return base::Fail(std::move(err));
  }
  return base::Ok();
}

types::ExecutionResult SubroutinePCommand::Run(const types::ExecutionContext&, const SubroutineParams& p,
                                               const core::CommandLog& log) {
  log.User("📥 Starting subroutine: {}", p.subRoutineId);
  return types::NewExecutionResult(types::WithCallSubroutine(p.subRoutineId));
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
  return core::NewParsed<SubroutinePCommand>(
      SubroutineDefinitions(), "invalid subroutine command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval),
      parseInputArguments(rawInputValues));
}

}  // namespace flow
