// The config factory table: for each of the fifteen configurable block
// types, a maker of an empty record of its settings type (every field zero,
// empty or absent, not the defaults). The other block types have none.
#pragma once

#include <memory>
#include <string_view>

#include "pkg/types/value.h"
#include "services/blocks/settings.h"

namespace blocks {

using ConfigFactory = std::unique_ptr<SettingsConfig> (*)();

// Nothing for a block type without a settings record.
ConfigFactory FindConfigFactory(std::string_view type);

// The from-map maker of the type's record, behind the common interface:
// defaults, the map decoded onto them, checked. Null for a type without a
// record and for a map that does not fit it.
std::unique_ptr<SettingsConfig> NewBlockConfigFromMap(std::string_view type, const types::ValueMap& settings);

}  // namespace blocks
