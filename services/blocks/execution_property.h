// The pieces of a block's execution description: property maps with their
// resolver context, the source kind of a referenced value, the error
// configuration. The server turns these into the macro document's commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pkg/types/value.h"
#include "services/blocks/flow.h"

namespace blocks {

// Source kinds of a resolver context.
inline constexpr std::string_view kSourceKindStatic = "static";
inline constexpr std::string_view kSourceKindReference = "reference";
inline constexpr std::string_view kSourceKindArgument = "argument";
inline constexpr std::string_view kSourceKindVariable = "variable";

// Property value types.
inline constexpr std::string_view kPropertyNumber = "number";
inline constexpr std::string_view kPropertyString = "string";
inline constexpr std::string_view kPropertyBoolean = "boolean";
inline constexpr std::string_view kPropertyImage = "image";
inline constexpr std::string_view kPropertyStringArray = "string_array";

// The kind follows the referenced identifier alone, never the selection's
// source option: none (or empty) is static, "input-" an input argument,
// "var-" a variable, anything else another block's output.
std::string_view SourceKind(const std::optional<std::string>& reference_block_id);

// {name, type, resolver_context {source_type "static", value, nulls}}.
types::ValueMap StaticProperty(std::string_view name, std::string_view type, types::Value value);

// A property whose source follows SourceKind(reference_block_id).
types::ValueMap SourcedProperty(std::string_view name, std::string_view type,
                                const std::optional<std::string>& reference_block_id,
                                const std::optional<std::string>& property_path, types::Value value);

// {target_block_id null, max_retries null, retry_delay null, action "stop"}.
types::ValueMap DefaultErrorConfig();

// {name, type, properties[, error_config]}.
ExecutionConfig MakeExecutionConfig(std::string_view name, std::string_view type, types::ValueList properties,
                                    bool with_error_config);

}  // namespace blocks
