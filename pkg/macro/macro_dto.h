// The macro document: the JSON text the server produces from a macro's flow
// graph and the engine runs. The engine only reads it. Decoding is lenient
// the way the server's writer expects: record keys match exactly, else
// regardless of letter case; unknown keys are ignored; a later duplicate
// wins; a left-out or null key leaves its field empty. A value of the wrong
// kind fails the whole document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pkg/types/value.h"

namespace macro {

// A macro can come from anyone through the marketplace: nesting beyond this
// is refused before it can exhaust the stack of the recursive steps that
// follow the parse.
inline constexpr int kMacroMaxDepth = 512;

// Where a property's value comes from, as the document writes it (parsed
// into the engine's own types::PropertySource by the command constructors).
struct PropertySource {
  std::string Type;          // "source_type"
  types::Value Value;        // "value": numbers are floats; null or left out is absent
  std::string CommandID;     // "target_block_id"
  std::string PropertyPath;  // "property_path"
};

struct PropertyDTO {
  std::string Name;       // "name"
  std::string Type;       // "type"
  PropertySource Source;  // "resolver_context"
};

struct ErrorConfigDTO {
  std::string Action;       // "action"
  std::string TargetBlock;  // "target_command_id"
  int64_t MaxRetries = 0;   // "max_retries"
  // "retry_delay": checked to be a whole number; never carried into a
  // command's settings, whose retry interval is always zero.
  int64_t RetryDelay = 0;
};

// One argument of a subroutine call.
struct ArgumentDTO {
  std::string ID;                       // "id"
  std::string Name;                     // "name"
  std::vector<PropertyDTO> Properties;  // "properties"
};

struct CommandDTO {
  std::string ID;                             // "id": jump target and store block
  std::string Type;                           // "type": the registry key
  std::string Name;                           // "name"
  std::vector<PropertyDTO> Properties;        // "properties", in document order
  std::optional<ErrorConfigDTO> ErrorConfig;  // "error_config"
  std::vector<ArgumentDTO> InputValues;       // "inputValues"
};

struct AssetDTO {
  int64_t ID = 0;    // "id": also the cached file's name
  std::string Name;  // "name"
  std::string URL;   // "url"
  std::string Hash;  // "hash": lower-case hexadecimal MD5, or empty
};

struct MacroDTO {
  std::string Name;                  // "name"
  std::string Description;           // "description"
  std::string DeviceType;            // "target_device"
  std::vector<CommandDTO> Commands;  // "commands"
  std::vector<AssetDTO> Assets;      // "assets"
  // "subroutines": by the key a subroutine call names (the server writes
  // decimal identifiers); keys are kept exactly as written.
  std::map<std::string, std::vector<CommandDTO>> Subroutines;
};

// Decodes one document: an object, or null for an empty document. The
// error is the reader's own description ("json: cannot read number 1.5
// into ErrorConfigDTO.max_retries (integer)", "json: nesting depth exceeds
// 512", "json: syntax error at byte N: ..."); the caller adds its context.
// A document larger than base::json::kMaxMacroDocumentBytes (64 MiB) is
// refused before decoding: "json: macro document of N bytes exceeds the
// limit of 67108864 bytes".
base::Result<MacroDTO> DecodeMacro(std::string_view text);

}  // namespace macro
