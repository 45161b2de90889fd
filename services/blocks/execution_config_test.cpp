#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/blocks/click_config.h"
#include "services/blocks/condition_config.h"
#include "services/blocks/create_variable_config.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/find_object_config.h"
#include "services/blocks/input_text_config.h"
#include "services/blocks/key_press_config.h"
#include "services/blocks/log_config.h"
#include "services/blocks/read_text_config.h"
#include "services/blocks/test_maps.h"
#include "services/blocks/wait_config.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::CanonicalJson;

const types::ValueList& Properties(const ExecutionConfig& config) { return *config.at("properties").AsList(); }

std::vector<std::string> PropertyNames(const ExecutionConfig& config) {
  std::vector<std::string> names;
  for (const auto& p : Properties(config)) names.push_back(*p.AsMap()->at("name").AsString());
  return names;
}

std::string Property(const ExecutionConfig& config, std::string_view name) {
  for (const auto& p : Properties(config)) {
    if (*p.AsMap()->at("name").AsString() == name) return Canonical(p);
  }
  return "";
}

TEST(SourceKindTest, ByIdentifierPrefix) {
  struct Row {
    std::optional<std::string> id;
    std::string_view kind;
  };
  const Row rows[] = {
      {std::nullopt, "static"},
      {std::string(""), "static"},
      {std::string("input-6f1c0d4e-8a43-4a8e-9d0b-1f6f5c0e2a11"), "argument"},
      {std::string("input-"), "argument"},
      {std::string("var-6f1c0d4e-8a43-4a8e-9d0b-1f6f5c0e2a11"), "variable"},
      {std::string("var-"), "variable"},
      {std::string("input"), "reference"},
      {std::string("var"), "reference"},
      {std::string("Input-1"), "reference"},
      {std::string("6f1c0d4e-8a43-4a8e-9d0b-1f6f5c0e2a11"), "reference"},
  };
  for (const Row& row : rows) EXPECT_EQ(SourceKind(row.id), row.kind) << row.id.value_or("<none>");
}

TEST(ExecutionConfigTest, ClickSelectionSourcesFollowTheReference) {
  ClickBlockConfig click = ClickBlockConfig::Defaults();
  click.Label = " Click ";
  click.X = ValueSelection{"static", std::string("input-1234"), std::string("value"), 5.0};
  click.Y.reset();
  ExecutionConfig config = click.ToExecutionConfig();
  EXPECT_EQ(*config.at("name").AsString(), " Click ");
  EXPECT_EQ(PropertyNames(config), (std::vector<std::string>{"x", "delay"}));
  EXPECT_EQ(Property(config, "x"),
            CanonicalJson(R"({"name":"x","type":"number","resolver_context":{"source_type":"argument",)"
                          R"("value":5,"target_block_id":"input-1234","property_path":"value"}})"));
  EXPECT_EQ(Property(config, "delay"),
            CanonicalJson(R"({"name":"delay","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":1000,"target_block_id":null,"property_path":null}})"));
  EXPECT_EQ(Canonical(config.at("error_config")),
            CanonicalJson(R"({"target_block_id":null,"max_retries":null,"retry_delay":null,"action":"stop"})"));

  // An option "reference" without an identifier is written as static.
  ValueSelection reference_without_id{"reference", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(Canonical(types::Value(reference_without_id.ToExecutionConfigProperty("y"))),
            CanonicalJson(R"({"name":"y","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":null,"target_block_id":null,"property_path":null}})"));
}

TEST(ExecutionConfigTest, ClickBlockConfigCarriesDefaultedOption) {
  ClickBlockConfig click = ClickBlockConfig::Defaults();
  click.Label = "C";
  click.X = ValueSelection{"", std::nullopt, std::nullopt, 7.0};
  BlockConfig map = click.ToBlockConfig();
  EXPECT_EQ(Canonical(map.at("x")), CanonicalJson(R"({"blockConfigSourceOption":"static","referenceBlockId":null,)"
                                                  R"("propertyPath":null,"value":7})"));
  EXPECT_EQ(map.at("isValid"), types::Value(true));
}

TEST(ExecutionConfigTest, KeyPress) {
  KeyPressBlockConfig key = KeyPressBlockConfig::Defaults();
  key.Label = "K";
  key.Key = "KEYCODE_ENTER";
  EXPECT_EQ(PropertyNames(key.ToExecutionConfig()), (std::vector<std::string>{"duration", "key"}));
  EXPECT_EQ(Property(key.ToExecutionConfig(), "key"),
            CanonicalJson(R"({"name":"key","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":66,"target_block_id":null,"property_path":null}})"));
  key.Modifiers = {"ctrl", "shift"};
  EXPECT_EQ(Property(key.ToExecutionConfig(), "modifiers"),
            CanonicalJson(R"({"name":"modifiers","type":"string_array","resolver_context":{"source_type":"static",)"
                          R"("value":["ctrl","shift"],"target_block_id":null,"property_path":null}})"));
  key.Key = "KEYCODE_NOPE";
  EXPECT_EQ(PropertyNames(key.ToExecutionConfig()), (std::vector<std::string>{"duration", "modifiers"}));
}

TEST(ExecutionConfigTest, FindObjectProperties) {
  const std::vector<std::string> ten = {"confidenceThreshold", "imageSource", "continuousMode", "captureInterval",
                                        "maxMatches",          "autoClick",   "clickBehavior",  "clickSettings",
                                        "clickDelay",          "clickType"};
  FindObjectBlockConfig find = FindObjectBlockConfig::Defaults();
  find.Label = "F";
  EXPECT_EQ(PropertyNames(find.ToExecutionConfig()), ten);

  find.TemplateImage = Image{12, std::string("button"), std::string("https://x/y.png")};
  find.Screenshot = ScreenShot{"previous-block", std::string("shot-1")};
  ExecutionConfig config = find.ToExecutionConfig();
  std::vector<std::string> eleven = ten;
  eleven.push_back("templatePath");
  EXPECT_EQ(PropertyNames(config), eleven);
  EXPECT_EQ(Canonical(Properties(config).back()),
            CanonicalJson(R"({"name":"templatePath","type":"image","resolver_context":{"source_type":"static",)"
                          R"("value":12,"target_block_id":null,"property_path":null}})"));
  EXPECT_EQ(Property(config, "imageSource"),
            CanonicalJson(R"({"name":"imageSource","type":"image","resolver_context":{"source_type":"reference",)"
                          R"("value":null,"target_block_id":"shot-1","property_path":"image"}})"));
  EXPECT_EQ(Property(config, "confidenceThreshold"),
            CanonicalJson(R"({"name":"confidenceThreshold","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":0.8,"target_block_id":null,"property_path":null}})"));
  EXPECT_EQ(Property(config, "timeout"), "");
}

TEST(ExecutionConfigTest, ReadTextInputSource) {
  ReadTextBlockConfig read = ReadTextBlockConfig::Defaults();
  read.Screenshot = ScreenShot{"previous-block", std::string("cap-1")};
  EXPECT_EQ(Property(read.ToExecutionConfig(), "inputSource"),
            CanonicalJson(R"({"name":"inputSource","type":"string","resolver_context":{"source_type":"reference",)"
                          R"("value":null,"target_block_id":"cap-1","property_path":"image"}})"));
  read.TextFilter = TextFilter{"integerOnly", 1, 9, std::nullopt};
  EXPECT_EQ(Property(read.ToExecutionConfig(), "maxValue"),
            CanonicalJson(R"({"name":"maxValue","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":9,"target_block_id":null,"property_path":null}})"));
}

TEST(ExecutionConfigTest, InputTextWithoutTextKeepsEnablePosition) {
  InputTextBlockConfig input = InputTextBlockConfig::Defaults();
  input.Text = "";
  EXPECT_EQ(PropertyNames(input.ToExecutionConfig()), (std::vector<std::string>{"x", "y", "enablePosition", "delay"}));
}

TEST(ExecutionConfigTest, CreateVariableInitialValueIsStatic) {
  CreateVariableBlockConfig variable = CreateVariableBlockConfig::Defaults();
  variable.ID = "var-1";
  variable.Label = "Counter";
  variable.Value = ValueSelection{"reference", std::string("other"), std::string("value"), std::nullopt};
  ExecutionConfig config = variable.ToExecutionConfig();
  EXPECT_EQ(Property(config, "variableName"),
            CanonicalJson(R"({"name":"variableName","type":"string","resolver_context":{"source_type":"static",)"
                          R"("value":"var-1","target_block_id":null,"property_path":null}})"));
  EXPECT_EQ(Property(config, "initialValue"),
            CanonicalJson(R"({"name":"initialValue","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":null,"target_block_id":null,"property_path":null}})"));
}

TEST(ExecutionConfigTest, LogVariableOnlyWithReference) {
  LogBlockConfig log = LogBlockConfig::Defaults();
  log.Variable = OptionalValueSelection{std::string("reference"), std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(PropertyNames(log.ToExecutionConfig()), (std::vector<std::string>{"message"}));
  log.Variable->ReferenceBlockID = "var-9";
  log.Variable->PropertyPath = "value";
  EXPECT_EQ(Property(log.ToExecutionConfig(), "variable"),
            CanonicalJson(R"({"name":"variable","type":"string","resolver_context":{"source_type":"variable",)"
                          R"("value":null,"target_block_id":"var-9","property_path":"value"}})"));
}

TEST(ExecutionConfigTest, ConditionFamilyWritesConditionWithoutErrorConfig) {
  ConditionBlockConfig condition = ConditionBlockConfig::Defaults();
  condition.Label = "Exit Loop If";
  ExecutionConfig config = condition.ToExecutionConfig();
  EXPECT_EQ(config.at("type"), types::Value("condition"));
  EXPECT_EQ(config.count("error_config"), 0u);
  EXPECT_EQ(PropertyNames(config), (std::vector<std::string>{"leftOperand", "rightOperand", "operator"}));
}

TEST(ExecutionConfigTest, WaitExample) {
  WaitBlockConfig wait = WaitBlockConfig::Defaults();
  wait.Label = "Wait";
  EXPECT_EQ(Canonical(types::Value(wait.ToExecutionConfig())),
            CanonicalJson(R"({"name":"Wait","type":"wait","properties":[{"name":"duration","type":"number",)"
                          R"("resolver_context":{"source_type":"static","value":1000,"target_block_id":null,)"
                          R"("property_path":null}}],"error_config":{"target_block_id":null,"max_retries":null,)"
                          R"("retry_delay":null,"action":"stop"}})"));
  wait.Duration.reset();
  EXPECT_EQ(Property(wait.ToExecutionConfig(), "duration"),
            CanonicalJson(R"({"name":"duration","type":"number","resolver_context":{"source_type":"static",)"
                          R"("value":null,"target_block_id":null,"property_path":null}})"));
}

}  // namespace
}  // namespace blocks
