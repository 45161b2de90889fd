// Arbitrary bytes as a flow graph document and as a settings map of every
// block type, through decoding, validation and both settings maps: nothing
// may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/json.h"
#include "pkg/types/value_json.h"
#include "services/blocks/block_type.h"
#include "services/blocks/config_factory.h"
#include "services/blocks/flow_json.h"
#include "services/blocks/validate_node_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The checks write diagnostic lines to standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto graph = blocks::DecodeJson<blocks::GeneratedNodesAndEdges>(text)) {
    (void)blocks::DecodeJson<blocks::GeneratedNodesAndEdges>(blocks::EncodeJson(*graph));
  }

  auto root = base::json::Parse(text, 32);
  if (!root || root->kind != base::json::Node::Kind::kObject) return 0;
  types::Value settings = types::ValueFromJson(*root);
  for (const auto& info : blocks::kBlockTypes) {
    (void)blocks::ValidateNodeConfig(info.Key, *settings.AsMap());
    if (auto record = blocks::NewBlockConfigFromMap(info.Key, *settings.AsMap())) {
      (void)record->ToBlockConfig();
      (void)record->ToExecutionConfig();
    }
  }
  return 0;
}
