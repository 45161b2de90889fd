#include "services/blocks/new_node_config.h"

#include <map>
#include <memory>
#include <string>

#include "services/blocks/block_type.h"
#include "services/blocks/click_config.h"
#include "services/blocks/condition_config.h"
#include "services/blocks/create_variable_config.h"
#include "services/blocks/find_object_config.h"
#include "services/blocks/input_text_config.h"
#include "services/blocks/key_press_config.h"
#include "services/blocks/log_config.h"
#include "services/blocks/loop_config.h"
#include "services/blocks/open_app_config.h"
#include "services/blocks/read_text_config.h"
#include "services/blocks/swipe_config.h"
#include "services/blocks/variable_operation_config.h"
#include "services/blocks/wait_config.h"

namespace blocks {

namespace {

using DefaultsMaker = std::unique_ptr<SettingsConfig> (*)(std::string_view id, std::string_view label);

template <typename R>
std::unique_ptr<SettingsConfig> WithLabel(std::string_view, std::string_view label) {
  auto record = std::make_unique<R>(R::Defaults());
  record->Label = label;
  return record;
}

std::unique_ptr<SettingsConfig> NewVariable(std::string_view id, std::string_view label) {
  auto record = std::make_unique<CreateVariableBlockConfig>(CreateVariableBlockConfig::Defaults());
  record->ID = id;
  record->Label = label;
  return record;
}

const std::map<std::string_view, DefaultsMaker>& Makers() {
  // Built once and never destroyed: UI calls may still read it during exit.
  static const auto* makers = new std::map<std::string_view, DefaultsMaker>{
      {kBlockClick, &WithLabel<ClickBlockConfig>},
      {kBlockSwipe, &WithLabel<SwipeBlockConfig>},
      {kBlockInputText, &WithLabel<InputTextBlockConfig>},
      {kBlockKeyPress, &WithLabel<KeyPressBlockConfig>},
      {kBlockFindObject, &WithLabel<FindObjectBlockConfig>},
      {kBlockReadText, &WithLabel<ReadTextBlockConfig>},
      {kBlockCreateVariable, &NewVariable},
      {kBlockVariableOperation, &WithLabel<VariableOperationBlockConfig>},
      {kBlockOpenApp, &WithLabel<OpenAppBlockConfig>},
      {kBlockWait, &WithLabel<WaitBlockConfig>},
      {kBlockLog, &WithLabel<LogBlockConfig>},
      {kBlockCondition, &WithLabel<ConditionBlockConfig>},
      {kBlockLoopBreakIf, &WithLabel<ConditionBlockConfig>},
      {kBlockLoopContinueIf, &WithLabel<ConditionBlockConfig>},
      {kBlockLoop, &WithLabel<LoopBlockConfig>},
  };
  return *makers;
}

}  // namespace

types::ValueMap GetNewNodeConfig(std::string_view id, std::string_view label, std::string_view type,
                                 const types::ValueMap&) {
  BlockConfig block_config;
  ExecutionConfig execution_config;
  if (auto it = Makers().find(type); it != Makers().end()) {
    auto record = it->second(id, label);
    block_config = record->ToBlockConfig();
    execution_config = record->ToExecutionConfig();
  }
  return types::ValueMap{
      {"blockConfig", types::Value(std::move(block_config))},
      {"executionConfig", types::Value(std::move(execution_config))},
  };
}

}  // namespace blocks
