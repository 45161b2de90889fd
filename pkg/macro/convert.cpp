/*
 * Walks the decoded command records in order, turns each into raw properties, raw input values and
 * error settings, and passes these to the registry, which builds the command. The helpers only
 * reshape data and check nothing; a bad type or property shows up as an error from the registry.
 * The first such error ends the conversion.
 */
#include "pkg/macro/convert.h"

#include <string>
#include <utility>

namespace macro {

namespace {

using internal::utils::Err;

// Keeps document order and duplicate names, as the result is a list and not a map keyed by name.
std::vector<core::RawProperty> RawProperties(const std::vector<PropertyDTO>& properties) {
  std::vector<core::RawProperty> raw;
  raw.reserve(properties.size());
  for (const PropertyDTO& property : properties) raw.push_back(RawPropertyFromDTO(property));
  return raw;
}

}  // namespace

// Passes on all source fields whatever the source type, so unused ones arrive empty instead of
// missing.
core::RawProperty RawPropertyFromDTO(const PropertyDTO& property) {
  const PropertySource& source = property.Source;
  return core::MakeRawProperty(property.Name, property.Type, source.Type, source.Value, source.CommandID,
                               source.PropertyPath);
}

core::RawInputValue RawInputValueFromDTO(const ArgumentDTO& argument) {
  return core::MakeRawInputValue(argument.ID, argument.Name, RawProperties(argument.Properties));
}

// A settings block replaces all three fields together: one without a retry count yields the
// record's own value, not the default of 1.
types::ErrorConfig ErrorConfigFromDTO(const CommandDTO& command) {
  types::ErrorConfig config;
  if (!command.ErrorConfig) return config;
  config.Action = command.ErrorConfig->Action;
  config.TargetBlockId = command.ErrorConfig->TargetBlock;
  config.MaxRetries = command.ErrorConfig->MaxRetries;
  return config;
}

base::Result<types::CommandList> ConvertCommands(const std::vector<CommandDTO>& commands,
                                                 const internal::utils::Logger& logger,
                                                 const registry::Registry& registry) {
  logger.Debug("Converting command DTOs to commands", {{"commandCount", commands.size()}});

  types::CommandList converted;
  converted.reserve(commands.size());
  for (size_t index = 0; index < commands.size(); ++index) {
    const CommandDTO& dto = commands[index];
    // Fresh maps per command: a constructor may keep or change what it gets.
    core::RawProperties raw_properties = RawProperties(dto.Properties);
    core::RawInputValues raw_inputs;
    raw_inputs.reserve(dto.InputValues.size());
    for (const ArgumentDTO& argument : dto.InputValues) raw_inputs.push_back(RawInputValueFromDTO(argument));

    // Built before the log call below, which reads it, and given away by the move into Create; it
    // must not be read after that.
    types::ErrorConfig error_config = ErrorConfigFromDTO(dto);
    if (dto.ErrorConfig) {
      logger.Debug(
          "Command has custom error config",
          {{"commandId", dto.ID}, {"errorAction", error_config.Action}, {"maxRetries", error_config.MaxRetries}});
    } else {
      logger.Trace("Using default error config", {{"commandId", dto.ID}});
    }

    logger.Debug("Creating command", {{"commandId", dto.ID},
                                      {"commandType", dto.Type},
                                      {"commandName", dto.Name},
                                      {"propertyCount", dto.Properties.size()}});
    auto command = registry.Create(dto.Type, dto.ID, dto.Name, raw_properties, std::move(error_config), raw_inputs);
    if (!command) {
      logger.Error("Failed to create command",
                   {{"commandId", dto.ID}, {"commandType", dto.Type}, Err(command.error())});
      // Moves the error out, so the log call above has to come first.
      return base::Fail(base::Wrapf(std::move(command.error()), "failed to create command {}: ", dto.ID));
    }
    converted.push_back(std::move(*command));
    logger.Trace("Command created successfully", {{"commandId", dto.ID}, {"index", index}});
  }

  logger.Info("Commands converted successfully", {{"convertedCount", converted.size()}});
  return converted;
}

}  // namespace macro
