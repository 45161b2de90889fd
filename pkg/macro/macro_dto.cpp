/*
 * Turns the JSON text of a macro into a MacroDTO. DecodeMacro parses the whole text first, under a
 * size and a depth limit, and then walks the tree with one reader per record type. Each reader
 * ties JSON keys to the fields of a struct owned by its caller and hands nested records and lists
 * to the next reader. The first failing Status is passed up unchanged, so the message names the
 * record where reading stopped.
 */
#include "pkg/macro/macro_dto.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/json.h"
#include "pkg/types/value_json.h"

namespace macro {

namespace {

using base::Ok;
using base::Status;
using base::json::Node;
using base::json::ReadList;
using base::json::RecordReader;

// "value" takes any JSON kind and so cannot fail here; the text fields refuse other kinds, such as
// a number in "source_type".
Status ReadSource(const Node& node, PropertySource* out) {
  return RecordReader("PropertySource")
      .Text("source_type", &out->Type)
      // A later null still clears an earlier value: null means no value.
      .Custom("value",
              [out](const Node& value) -> Status {
                out->Value = types::ValueFromJson(value);
                return Ok();
              })
      .Text("target_block_id", &out->CommandID)
      .Text("property_path", &out->PropertyPath)
      .Read(node);
}

Status ReadProperty(const Node& node, PropertyDTO* out) {
  return RecordReader("PropertyDTO")
      .Text("name", &out->Name)
      .Text("type", &out->Type)
      .Custom("resolver_context",
              [out](const Node& value) -> Status {
                // Start from an empty source so that a repeated "resolver_context" replaces the
                // earlier one. Without this, a value from the first would remain when the second
                // gives only a "source_type".
                out->Source = PropertySource{};
                return ReadSource(value, &out->Source);
              })
      .Read(node);
}

// The caller passes the list's name because commands and arguments share this reader, and an error
// must say which list was wrong.
Status ReadProperties(const Node& node, std::string_view what, std::vector<PropertyDTO>* out) {
  return ReadList(node, what, out, ReadProperty);
}

Status ReadErrorConfig(const Node& node, std::optional<ErrorConfigDTO>* out) {
  if (node.IsNull()) {
    out->reset();
    return Ok();
  }
  // Filled apart and moved into place only once the read has succeeded, so a failure leaves *out
  // as it was. A present but empty object still gives a config with zeros, which differs from no
  // config.
  ErrorConfigDTO config;
  auto status = RecordReader("ErrorConfigDTO")
                    .Text("action", &config.Action)
                    .Text("target_command_id", &config.TargetBlock)
                    .Int("max_retries", &config.MaxRetries)
                    .Int("retry_delay", &config.RetryDelay)
                    .Read(node);
  if (!status) return status;
  *out = std::move(config);
  return Ok();
}

Status ReadArgument(const Node& node, ArgumentDTO* out) {
  return RecordReader("ArgumentDTO")
      .Text("id", &out->ID)
      .Text("name", &out->Name)
      .Custom("properties",
              [out](const Node& value) { return ReadProperties(value, "ArgumentDTO.properties", &out->Properties); })
      .Read(node);
}

Status ReadCommand(const Node& node, CommandDTO* out) {
  return RecordReader("CommandDTO")
      .Text("id", &out->ID)
      .Text("type", &out->Type)
      .Text("name", &out->Name)
      .Custom("properties",
              [out](const Node& value) { return ReadProperties(value, "CommandDTO.properties", &out->Properties); })
      .Custom("error_config", [out](const Node& value) { return ReadErrorConfig(value, &out->ErrorConfig); })
      .Custom("inputValues",
              [out](const Node& value) {
                return ReadList(value, "CommandDTO.inputValues", &out->InputValues, ReadArgument);
              })
      .Read(node);
}

Status ReadCommands(const Node& node, std::string_view what, std::vector<CommandDTO>* out) {
  return ReadList(node, what, out, ReadCommand);
}

Status ReadAsset(const Node& node, AssetDTO* out) {
  return RecordReader("AssetDTO")
      .Int("id", &out->ID)
      .Text("name", &out->Name)
      .Text("url", &out->URL)
      .Text("hash", &out->Hash)
      .Read(node);
}

// Clearing first lets a later "subroutines" key replace the whole earlier map, not merge with it.
Status ReadSubroutines(const Node& node, std::map<std::string, std::vector<CommandDTO>>* out) {
  out->clear();
  return base::json::ReadMap(node, "MacroDTO.subroutines", [out](const std::string& key, const Node& value) {
    // A fresh list for each key: if "12" occurs twice, the assignment below replaces the first
    // list with the second.
    std::vector<CommandDTO> commands;
    // The key goes into the name, so an error reads "MacroDTO.subroutines[12]".
    auto status = ReadCommands(value, fmt::format("MacroDTO.subroutines[{}]", key), &commands);
    if (!status) return status;
    (*out)[key] = std::move(commands);
    return Ok();
  });
}

}  // namespace

// The readers write into the local macro, which is returned only if all of them succeed; on
// failure the caller gets the error and no partly filled document.
base::Result<MacroDTO> DecodeMacro(std::string_view text) {
  // Refused before decoding: a document is held at many times its size.
  auto root = base::json::ParseLimited(text, base::json::kMaxMacroDocumentBytes, "macro document", kMacroMaxDepth);
  if (!root) return base::Fail(std::move(root.error()));

  MacroDTO macro;
  auto status =
      RecordReader("MacroDTO")
          .Text("name", &macro.Name)
          .Text("description", &macro.Description)
          .Text("target_device", &macro.DeviceType)
          .Custom("commands",
                  [&macro](const Node& value) { return ReadCommands(value, "MacroDTO.commands", &macro.Commands); })
          .Custom("assets",
                  [&macro](const Node& value) { return ReadList(value, "MacroDTO.assets", &macro.Assets, ReadAsset); })
          .Custom("subroutines", [&macro](const Node& value) { return ReadSubroutines(value, &macro.Subroutines); })
          .Read(*root);
  if (!status) return base::Fail(std::move(status.error()));
  return macro;
}

}  // namespace macro
