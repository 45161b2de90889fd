#include "services/blocks/execution_property.h"

#include <utility>

#include "services/blocks/identifiers.h"

namespace blocks {

namespace {

types::Value OrNull(const std::optional<std::string>& text) {
  if (!text) return types::Value();
  return types::Value(*text);
}

types::ValueMap Property(std::string_view name, std::string_view type, types::ValueMap context) {
  return types::ValueMap{
      {"name", types::Value(name)},
      {"type", types::Value(type)},
      {"resolver_context", types::Value(std::move(context))},
  };
}

}  // namespace

std::string_view SourceKind(const std::optional<std::string>& reference_block_id) {
  if (!reference_block_id || reference_block_id->empty()) return kSourceKindStatic;
  if (reference_block_id->starts_with(kInputIDPrefix)) return kSourceKindArgument;
  if (reference_block_id->starts_with(kVariableIDPrefix)) return kSourceKindVariable;
  return kSourceKindReference;
}

types::ValueMap StaticProperty(std::string_view name, std::string_view type, types::Value value) {
  return Property(name, type,
                  types::ValueMap{
                      {"source_type", types::Value(kSourceKindStatic)},
                      {"value", std::move(value)},
                      {"target_block_id", types::Value()},
                      {"property_path", types::Value()},
                  });
}

types::ValueMap SourcedProperty(std::string_view name, std::string_view type,
                                const std::optional<std::string>& reference_block_id,
                                const std::optional<std::string>& property_path, types::Value value) {
  return Property(name, type,
                  types::ValueMap{
                      {"source_type", types::Value(SourceKind(reference_block_id))},
                      {"value", std::move(value)},
                      {"target_block_id", OrNull(reference_block_id)},
                      {"property_path", OrNull(property_path)},
                  });
}

types::ValueMap DefaultErrorConfig() {
  return types::ValueMap{
      {"target_block_id", types::Value()},
      {"max_retries", types::Value()},
      {"retry_delay", types::Value()},
      {"action", types::Value("stop")},
  };
}

ExecutionConfig MakeExecutionConfig(std::string_view name, std::string_view type, types::ValueList properties,
                                    bool with_error_config) {
  ExecutionConfig config{
      {"name", types::Value(name)},
      {"type", types::Value(type)},
      {"properties", types::Value(std::move(properties))},
  };
  if (with_error_config) config.emplace("error_config", types::Value(DefaultErrorConfig()));
  return config;
}

}  // namespace blocks
