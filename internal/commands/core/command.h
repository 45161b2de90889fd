// The shape every command kind shares, written once: the constructor in the
// registry's shape, the parsed properties, and for kinds that resolve their
// parameters up front the per-visit parameter cache — resolved by Validate,
// used by Execute, dropped on every way out of Execute. What differs per
// kind (the definitions, the resolution, the work, the wording of the log
// lines) stays in the kind's own file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/command_log.h"
#include "internal/commands/core/property_parser.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace core {

// The four error settings the registry hands every constructor, as one record.
inline types::ErrorConfig MakeErrorConfig(types::ErrorAction errorAction, std::string errorTargetBlockId,
                                          int64_t maxRetries, std::chrono::nanoseconds retryInterval) {
  return types::ErrorConfig{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
}

// A command that keeps the properties its constructor parsed.
class ParsedCommand : public BaseCommand {
 public:
  ParsedCommand(std::string id, std::string name, std::string_view type, types::ErrorConfig errorConfig,
                types::PropertyMap properties)
      : BaseCommand(std::move(id), std::move(name), std::string(type), std::move(errorConfig)),
        properties_(std::move(properties)) {}

  const types::PropertyMap& ParsedProperties() const { return properties_; }

 protected:
  // The parsed property of that name (see PropertyOf).
  const types::Property& Property(std::string_view name) const { return PropertyOf(properties_, name); }
  // The run log with this command's "[<name>] " prefix.
  CommandLog Log(const types::ExecutionContext& ctx) const { return CommandLog(*ctx.Logger, Name()); }

  types::PropertyMap properties_;
};

// The debug and error lines of the parameter cycle. The defaults are what
// most kinds say; an empty line is not written.
struct ParamsLines {
  // Validate's first line.
  std::string_view Validating = "Validating command";
  // Validate's last line on failure (with the error) and on success.
  std::string_view ValidationFailed = {};
  std::string_view Validated = {};
  // Execute's first line.
  std::string_view Starting = "Starting execution";
  std::string_view Cached = "Using cached parameters";
  std::string_view Resolving = "Resolving parameters";
  // Execute's line when resolution fails; the result's error is wrapped in
  // `ResolveFailedWrap` when that is set.
  std::string_view ResolveFailed = "Failed to resolve parameters";
  std::string_view ResolveFailedWrap = {};
  // Written when the cache is dropped.
  std::string_view Cleared = "Clearing resolved parameters";
};

// A command whose parameters are resolved once per visit: Validate resolves
// and keeps them, Execute uses the kept ones (or resolves when called alone)
// and drops them on every way out, so that the next visit — a loop made by
// jumps, the next repetition — resolves afresh.
template <typename Params>
class ResolvingCommand : public ParsedCommand {
 public:
  ResolvingCommand(std::string id, std::string name, std::string_view type, types::ErrorConfig errorConfig,
                   types::PropertyMap properties, ParamsLines lines = {})
      : ParsedCommand(std::move(id), std::move(name), type, std::move(errorConfig), std::move(properties)),
        lines_(lines) {}

  bool HasResolvedParams() const { return resolvedParams_.has_value(); }
  // Set between a successful Validate and the end of the next Execute.
  const std::optional<Params>& CachedParams() const { return resolvedParams_; }

  // Resolves and checks the parameters, keeping them for Execute.
  base::Status Validate(const types::ExecutionContext& ctx) override {
    const CommandLog log = Log(ctx);
    log.Debug("{}", lines_.Validating);
    auto params = Resolved(ctx);
    base::Status checked = params ? CheckParams(ctx, *params, log) : base::Status(base::Fail(params.error()));
    if (!checked) {
      if (!lines_.ValidationFailed.empty() && !params) log.Error(checked.error(), "{}", lines_.ValidationFailed);
      return checked;
    }
    if (!lines_.Validated.empty()) log.Debug("{}", lines_.Validated);
    return base::Ok();
  }

  // Resolves (or takes the kept parameters), then runs the kind's work;
  // the parameters are dropped whichever way that ends.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override {
    const CommandLog log = Log(ctx);
    if (!lines_.Starting.empty()) log.Debug("{}", lines_.Starting);
    auto params = Resolved(ctx);
    if (!params) {
      log.Error(params.error(), "{}", lines_.ResolveFailed);
      base::Error err = lines_.ResolveFailedWrap.empty()
                            ? std::move(params.error())
                            : base::Error::Wrap(std::string(lines_.ResolveFailedWrap), params.error());
      return types::NewExecutionResult(types::WithError(std::move(err)));
    }
    const auto clear = ClearParamsOnExit(ctx);
    const Params p = std::move(*params);
    return Run(ctx, p, log);
  }

 protected:
  // The kind's resolution and checks, run when nothing is kept.
  virtual base::Result<Params> ResolveFresh(const types::ExecutionContext& ctx, const CommandLog& log) = 0;
  // The kind's work with the resolved parameters.
  virtual types::ExecutionResult Run(const types::ExecutionContext& ctx, const Params& params,
                                     const CommandLog& log) = 0;
  // Checks Validate adds after a successful resolution (it writes its own
  // lines); none by default.
  virtual base::Status CheckParams(const types::ExecutionContext&, const Params&, const CommandLog&) {
    return base::Ok();
  }

  // The kept parameters, or freshly resolved ones, which are then kept.
  base::Result<Params> Resolved(const types::ExecutionContext& ctx) {
    const CommandLog log = Log(ctx);
    if (resolvedParams_) {
      log.Debug("{}", lines_.Cached);
      return *resolvedParams_;
    }
    log.Debug("{}", lines_.Resolving);
    auto params = ResolveFresh(ctx, log);
    if (!params) return base::Fail(std::move(params.error()));
    resolvedParams_ = std::move(*params);
    return *resolvedParams_;
  }

  // Drops the kept parameters when it goes out of scope, for an Execute the
  // kind writes itself.
  ClearOnExit<Params> ClearParamsOnExit(const types::ExecutionContext& ctx) {
    return ClearOnExit<Params>(resolvedParams_, *ctx.Logger, Log(ctx).Line("{}", lines_.Cleared));
  }

 private:
  ParamsLines lines_;
  std::optional<Params> resolvedParams_;
};

// The registry-shaped constructor's common part: parses the raw properties
// by `definitions` (a failure wrapped in `errorPrefix`, e.g. "invalid click
// command properties: ") and builds `Cmd` from the identity, the error
// settings, the parsed map and `extra`.
template <typename Cmd, typename... Extra>
base::Result<std::shared_ptr<Cmd>> NewParsed(const std::vector<types::PropertyDefinition>& definitions,
                                             std::string_view errorPrefix, const std::string& id,
                                             const std::string& name, const RawProperties& rawProperties,
                                             types::ErrorConfig errorConfig, Extra&&... extra) {
  auto properties = ParseKindProperties(definitions, rawProperties, errorPrefix);
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<Cmd>(id, name, std::move(errorConfig), std::move(*properties), std::forward<Extra>(extra)...);
}

}  // namespace core
