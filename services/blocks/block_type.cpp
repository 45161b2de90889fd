#include "services/blocks/block_type.h"

#include <map>

namespace blocks {

std::string_view DisplayName(std::string_view type) {
  // Built once and never destroyed: UI calls may still read it during exit.
  static const auto* names = [] {
    auto* table = new std::map<std::string_view, std::string_view>();
    for (const auto& info : kBlockTypes) table->emplace(info.Key, info.DisplayName);
    return table;
  }();
  auto it = names->find(type);
  if (it == names->end()) return {};
  return it->second;
}

}  // namespace blocks
