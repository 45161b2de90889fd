// Macro documents as the server writes them, built from small pieces.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A property with a static value (`json_value` is JSON text).
std::string Static(const std::string& name, const std::string& type, const std::string& json_value);
// A property read from another block's output.
std::string Reference(const std::string& name, const std::string& block, const std::string& key);
// A property read from a variable.
std::string Variable(const std::string& name, const std::string& variable);

std::string Command(const std::string& id, const std::string& type, const std::string& name,
                    const std::vector<std::string>& properties);
// A tap at (x, y) with no pause after it.
std::string Click(const std::string& id, int x, int y);
std::string Label(const std::string& id);
std::string JumpTo(const std::string& id, const std::string& target);
std::string JumpIf(const std::string& id, const std::string& left, const std::string& op, double right,
                   const std::string& target);
std::string Wait(const std::string& id, int milliseconds);
std::string CreateNumber(const std::string& id, const std::string& variable, int initial);
std::string AddOne(const std::string& id, const std::string& variable);
// A "USER" line "<message> - <value of variable>".
std::string LogVariable(const std::string& id, const std::string& message, const std::string& variable);
// A search for the button template that taps every match.
std::string FindButton(const std::string& id);
// Reads the last row of text of a fresh screenshot as an integer.
std::string ReadGold(const std::string& id);

// A mobile document; `assets` are asset identifiers served by the world's
// asset server (`asset_url` overrides where the first one is fetched).
std::string Document(const std::vector<std::string>& commands, const std::vector<int>& assets = {},
                     const std::string& asset_url = "");

}  // namespace e2e
