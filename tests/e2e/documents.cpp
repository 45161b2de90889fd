#include "tests/e2e/documents.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tests/e2e/world.h"

namespace e2e {

std::string Static(const std::string& name, const std::string& type, const std::string& json_value) {
  return fmt::format(R"({{"name": "{}", "type": "{}", "resolver_context": {{"source_type": "static", "value": {}}}}})",
                     name, type, json_value);
}

std::string Reference(const std::string& name, const std::string& block, const std::string& key) {
  return fmt::format(
      R"({{"name": "{}", "type": "string", "resolver_context": {{"source_type": "reference", "target_block_id": "{}", "property_path": "{}"}}}})",
      name, block, key);
}

std::string Variable(const std::string& name, const std::string& variable) {
  return fmt::format(
      R"({{"name": "{}", "type": "string", "resolver_context": {{"source_type": "variable", "target_block_id": "", "property_path": "{}"}}}})",
      name, variable);
}

std::string Command(const std::string& id, const std::string& type, const std::string& name,
                    const std::vector<std::string>& properties) {
  return fmt::format(R"({{"id": "{}", "type": "{}", "name": "{}", "properties": [{}]}})", id, type, name,
                     fmt::join(properties, ", "));
}

std::string Click(const std::string& id, int x, int y) {
  return Command(id, "click", "Tap",
                 {Static("x", "number", fmt::format("{}", x)), Static("y", "number", fmt::format("{}", y)),
                  Static("delay", "number", "0")});
}

std::string Label(const std::string& id) { return Command(id, "label", id, {}); }

std::string JumpTo(const std::string& id, const std::string& target) {
  return Command(id, "jump_to", "Go", {Static("target_block_id", "string", "\"" + target + "\"")});
}

std::string JumpIf(const std::string& id, const std::string& left, const std::string& op, double right,
                   const std::string& target) {
  return Command(
      id, "jump_if", "Check",
      {left, Static("operator", "string", "\"" + op + "\""), Static("rightOperand", "number", fmt::format("{}", right)),
       Static("target_block_id", "string", "\"" + target + "\"")});
}

std::string Wait(const std::string& id, int milliseconds) {
  return Command(id, "wait", "Pause", {Static("duration", "number", fmt::format("{}", milliseconds))});
}

std::string CreateNumber(const std::string& id, const std::string& variable, int initial) {
  return Command(
      id, "create_variable", "Start",
      {Static("variableName", "string", "\"" + variable + "\""), Static("variableType", "string", "\"number\""),
       Static("initialValue", "number", fmt::format("{}", initial))});
}

std::string AddOne(const std::string& id, const std::string& variable) {
  return Command(
      id, "variable_operation", "Count",
      {Static("value", "number", "1"), Variable("variable", variable), Static("operation", "string", "\"add\"")});
}

std::string LogVariable(const std::string& id, const std::string& message, const std::string& variable) {
  return Command(id, "log", "Report",
                 {Static("message", "string", "\"" + message + "\""), Variable("variable", variable)});
}

std::string FindButton(const std::string& id) {
  return Command(id, "find_object", "Find button",
                 {Static("templatePath", "string", fmt::format("\"{}\"", kButtonAsset)),
                  Static("autoClick", "boolean", "true"), Static("clickDelay", "number", "0")});
}

std::string ReadGold(const std::string& id) {
  return Command(id, "read_text", "Gold",
                 {Static("scanArea_x1", "number", "10"), Static("scanArea_y1", "number", "420"),
                  Static("scanArea_x2", "number", "470"), Static("scanArea_y2", "number", "480"),
                  Static("textFilter", "string", "\"integerOnly\"")});
}

std::string Document(const std::vector<std::string>& commands, const std::vector<int>& assets,
                     const std::string& asset_url) {
  std::vector<std::string> records;
  for (size_t i = 0; i < assets.size(); ++i) {
    const std::string url =
        i == 0 && !asset_url.empty() ? asset_url : TheWorld().Assets().Url(fmt::format("/assets/{}.png", assets[i]));
    records.push_back(
        fmt::format(R"({{"id": {}, "name": "asset{}", "url": "{}", "hash": ""}})", assets[i], assets[i], url));
  }
  return fmt::format(R"({{"name": "e2e", "target_device": "mobile", "assets": [{}], "commands": [{}]}})",
                     fmt::join(records, ", "), fmt::join(commands, ", "));
}

}  // namespace e2e
