// Validation of a block's settings form, answered as data for the UI: fixed
// English messages keyed by the fields' JSON keys, never an error.
#pragma once

#include <string_view>

#include "pkg/types/value.h"

namespace blocks {

// {"hasError": false} when the settings pass (or the type has no settings
// record); {"hasError": true, "error": text} when the map does not fit the
// record; otherwise "hasError" true beside one entry per failing field (a
// message, or a nested map for a nested record or list). The map is checked
// as it is, without the record's defaults.
types::ValueMap ValidateNodeConfig(std::string_view type, const types::ValueMap& settings);

// Numeric texts of a settings map (recursively in nested maps) as numbers;
// lists and other values are kept as they are.
types::ValueMap normalizeConfigData(const types::ValueMap& settings);

// Whether a text value under `key` is to be read as a number: only whole
// texts in plain decimal float notation, never under the keys of free text
// ("label", "name", ...), never with a sign other than "+", leading zeros,
// "-", "_" or "/".
bool shouldConvertToNumber(std::string_view key, std::string_view text);

}  // namespace blocks
