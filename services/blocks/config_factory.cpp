#include "services/blocks/config_factory.h"

#include <map>
#include <optional>
#include <utility>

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

template <typename R>
std::unique_ptr<SettingsConfig> MakeEmpty() {
  return std::make_unique<R>();
}

template <typename R>
std::unique_ptr<SettingsConfig> Boxed(std::optional<R> record) {
  if (!record) return nullptr;
  return std::make_unique<R>(std::move(*record));
}

using FromMapMaker = std::unique_ptr<SettingsConfig> (*)(const types::ValueMap&);

struct Row {
  ConfigFactory empty;
  FromMapMaker from_map;
};

template <typename R, std::optional<R> (*Maker)(const types::ValueMap&)>
Row RowOf() {
  return Row{&MakeEmpty<R>, [](const types::ValueMap& settings) { return Boxed(Maker(settings)); }};
}

const std::map<std::string_view, Row>& Table() {
  // Built once and never destroyed: UI calls may still read it during exit.
  static const auto* table = new std::map<std::string_view, Row>{
      {kBlockClick, RowOf<ClickBlockConfig, NewClickBlockConfigFromMap>()},
      {kBlockSwipe, RowOf<SwipeBlockConfig, NewSwipeBlockConfigFromMap>()},
      {kBlockInputText, RowOf<InputTextBlockConfig, NewInputTextBlockConfigFromMap>()},
      {kBlockKeyPress, RowOf<KeyPressBlockConfig, NewKeyPressBlockConfigFromMap>()},
      {kBlockFindObject, RowOf<FindObjectBlockConfig, NewFindObjectBlockConfigFromMap>()},
      {kBlockReadText, RowOf<ReadTextBlockConfig, NewReadTextBlockConfigFromMap>()},
      {kBlockCreateVariable, RowOf<CreateVariableBlockConfig, NewCreateVariableBlockConfigFromMap>()},
      {kBlockVariableOperation, RowOf<VariableOperationBlockConfig, NewVariableOperationBlockConfigFromMap>()},
      {kBlockOpenApp, RowOf<OpenAppBlockConfig, NewOpenAppBlockConfigFromMap>()},
      {kBlockWait, RowOf<WaitBlockConfig, NewWaitBlockConfigFromMap>()},
      {kBlockLog, RowOf<LogBlockConfig, NewLogBlockConfigFromMap>()},
      {kBlockCondition, RowOf<ConditionBlockConfig, NewConditionBlockConfigFromMap>()},
      {kBlockLoopBreakIf, RowOf<ConditionBlockConfig, NewConditionBlockConfigFromMap>()},
      {kBlockLoopContinueIf, RowOf<ConditionBlockConfig, NewConditionBlockConfigFromMap>()},
      {kBlockLoop, RowOf<LoopBlockConfig, NewLoopBlockConfigFromMap>()},
  };
  return *table;
}

}  // namespace

ConfigFactory FindConfigFactory(std::string_view type) {
  auto it = Table().find(type);
  if (it == Table().end()) return nullptr;
  return it->second.empty;
}

std::unique_ptr<SettingsConfig> NewBlockConfigFromMap(std::string_view type, const types::ValueMap& settings) {
  auto it = Table().find(type);
  if (it == Table().end()) return nullptr;
  return it->second.from_map(settings);
}

}  // namespace blocks
