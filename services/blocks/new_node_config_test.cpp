#include "services/blocks/new_node_config.h"

#include <string>

#include <gtest/gtest.h>

#include "services/blocks/block_type.h"
#include "services/blocks/config_factory.h"
#include "services/blocks/test_maps.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::CanonicalJson;

const std::string kStatic0 =
    R"({"blockConfigSourceOption":"static","referenceBlockId":null,"propertyPath":null,"value":0})";
const std::string kStaticNone =
    R"({"blockConfigSourceOption":"static","referenceBlockId":null,"propertyPath":null,"value":null})";
const std::string kReference =
    R"({"blockConfigSourceOption":"reference","referenceBlockId":null,"propertyPath":null,"value":null})";
const std::string kErrorConfig =
    R"("error_config":{"target_block_id":null,"max_retries":null,"retry_delay":null,"action":"stop"})";

// A static property; `value` is JSON.
std::string P(const std::string& name, const std::string& type, const std::string& value) {
  return R"({"name":")" + name + R"(","type":")" + type + R"(","resolver_context":{"source_type":"static","value":)" +
         value + R"(,"target_block_id":null,"property_path":null}})";
}

std::string Exec(const std::string& name, const std::string& type, const std::string& properties,
                 bool error_config = true) {
  return R"({"name":")" + name + R"(","type":")" + type + R"(","properties":[)" + properties + "]" +
         (error_config ? "," + kErrorConfig : "") + "}";
}

std::string Both(const std::string& block, const std::string& exec) {
  return R"({"blockConfig":)" + block + R"(,"executionConfig":)" + exec + "}";
}

struct Golden {
  std::string type;
  std::string expected;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.type; }

class GetNewNodeConfigTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GetNewNodeConfigTest, Golden) {
  const Golden& g = GetParam();
  std::string id = g.type == "create_variable" ? "var-0b5c2f7e-3d1a-4c8e-9f2b-6a7d8e9f0a1b" : "node-1";
  std::string label(DisplayName(g.type));
  types::ValueMap data{{"subRoutine", types::Value(types::ValueMap{{"id", types::Value(3.0)}})}};
  EXPECT_EQ(Canonical(types::Value(GetNewNodeConfig(id, label, g.type, data))), CanonicalJson(g.expected));
}

INSTANTIATE_TEST_SUITE_P(
    FifteenTypes, GetNewNodeConfigTest,
    ::testing::Values(
        Golden{"click",
               Both(R"({"label":"Click Action","delay":1000,"x":)" + kStatic0 + R"(,"y":)" + kStatic0 +
                        R"(,"isValid":true})",
                    Exec("Click Action", "click",
                         P("x", "number", "0") + "," + P("y", "number", "0") + "," + P("delay", "number", "1000")))},
        Golden{
            "swipe",
            Both(R"({"label":"Swipe Action","startX":)" + kStatic0 + R"(,"startY":)" + kStatic0 + R"(,"endX":)" +
                     kStatic0 + R"(,"endY":)" + kStatic0 + R"(,"duration":1000,"isValid":true})",
                 Exec("Swipe Action", "swipe",
                      P("startX", "number", "0") + "," + P("startY", "number", "0") + "," + P("endX", "number", "0") +
                          "," + P("endY", "number", "0") + "," + P("duration", "number", "1000")))},
        Golden{"input_text",
               Both(R"({"label":"Input Text Action","text":"Test","delay":1000,"enablePosition":false,"x":)" +
                        kStaticNone + R"(,"y":)" + kStaticNone + R"(,"isValid":true})",
                    Exec("Input Text Action", "input_text",
                         P("x", "number", "null") + "," + P("y", "number", "null") + "," +
                             P("text", "string", R"("Test")") + "," + P("enablePosition", "boolean", "false") + "," +
                             P("delay", "number", "1000")))},
        Golden{"key_press",
               Both(R"({"label":"Key Press","key":"KEYCODE_A","modifiers":[],"duration":1000,"isValid":true})",
                    Exec("Key Press", "key_press", P("duration", "number", "1000") + "," + P("key", "number", "29")))},
        Golden{"find_object",
               Both(R"({"label":"Find Object Action","templateImage":null,"confidenceThreshold":0.8,"timeout":1000,)"
                    R"("continuousMode":false,"captureInterval":1000,"maxMatches":1,"autoClick":false,)"
                    R"("clickBehavior":"firstMatch","clickSettings":"center","clickDelay":100,"clickType":"single",)"
                    R"("screenshot":{"source":"self-capture","referenceBlockId":null},"isValid":false})",
                    Exec("Find Object Action", "find_object",
                         P("confidenceThreshold", "number", "0.8") + "," +
                             R"({"name":"imageSource","type":"image","resolver_context":{"source_type":"static",)"
                             R"("value":null,"target_block_id":null,"property_path":"image"}},)" +
                             P("continuousMode", "boolean", "false") + "," + P("captureInterval", "number", "1000") +
                             "," + P("maxMatches", "number", "1") + "," + P("autoClick", "boolean", "false") + "," +
                             P("clickBehavior", "string", R"("firstMatch")") + "," +
                             P("clickSettings", "string", R"("center")") + "," + P("clickDelay", "number", "100") +
                             "," + P("clickType", "string", R"("single")")))},
        Golden{"read_text",
               Both(R"({"label":"Read Text Action","screenshot":{"source":"self-capture","referenceBlockId":null},)"
                    R"("topLeftX":)" +
                        kStatic0 + R"(,"topLeftY":)" + kStatic0 + R"(,"bottomRightX":)" + kStatic0 +
                        R"(,"bottomRightY":)" + kStatic0 +
                        R"(,"textFilter":{"filterType":"none","minValue":null,"maxValue":null,"pattern":null},)"
                        R"("isValid":true})",
                    Exec("Read Text Action", "read_text",
                         R"({"name":"inputSource","type":"string","resolver_context":{"source_type":"static",)"
                         R"("value":null,"target_block_id":null,"property_path":"image"}},)" +
                             P("scanArea_x1", "number", "0") + "," + P("scanArea_y1", "number", "0") + "," +
                             P("scanArea_x2", "number", "0") + "," + P("scanArea_y2", "number", "0") + "," +
                             P("textFilter", "string", R"("none")") + "," + P("filterPattern", "string", "null") + "," +
                             P("minValue", "number", "null") + "," + P("maxValue", "number", "null")))},
        Golden{"create_variable",
               Both(R"({"id":"var-0b5c2f7e-3d1a-4c8e-9f2b-6a7d8e9f0a1b","label":"Create Variable","value":)" +
                        kStatic0 + R"(,"isValid":true})",
                    Exec("Create Variable", "create_variable",
                         P("variableName", "string", R"("var-0b5c2f7e-3d1a-4c8e-9f2b-6a7d8e9f0a1b")") + "," +
                             P("variableType", "string", R"("number")") + "," + P("initialValue", "number", "0")))},
        Golden{"variable_operation", Both(R"({"label":"Variable Operation","value":)" + kStatic0 +
                                              R"(,"operation":"add","variable":)" + kReference + R"(,"isValid":false})",
                                          Exec("Variable Operation", "variable_operation",
                                               P("value", "number", "0") + "," + P("variable", "string", "null") + "," +
                                                   P("operation", "string", R"("add")")))},
        Golden{"open_app", Both(R"({"label":"Open App","appName":"","timeout":1000,"isValid":false})",
                                Exec("Open App", "open_app",
                                     P("appName", "string", R"("")") + "," + P("timeout", "number", "1000")))},
        Golden{"wait", Both(R"({"label":"Wait","duration":1000,"isValid":true})",
                            Exec("Wait", "wait", P("duration", "number", "1000")))},
        Golden{"log", Both(R"({"label":"Log","message":"Debug message","variable":null,"isValid":true})",
                           Exec("Log", "log", P("message", "string", R"("Debug message")")))},
        Golden{"condition", Both(R"({"label":"Condition","leftOperand":)" + kReference + R"(,"rightOperand":)" +
                                     kStatic0 + R"(,"operator":"==","isValid":false})",
                                 Exec("Condition", "condition",
                                      P("leftOperand", "number", "null") + "," + P("rightOperand", "number", "0") +
                                          "," + P("operator", "string", R"("==")"),
                                      false))},
        Golden{"loop_break_if", Both(R"({"label":"Exit Loop If","leftOperand":)" + kReference + R"(,"rightOperand":)" +
                                         kStatic0 + R"(,"operator":"==","isValid":false})",
                                     Exec("Exit Loop If", "condition",
                                          P("leftOperand", "number", "null") + "," + P("rightOperand", "number", "0") +
                                              "," + P("operator", "string", R"("==")"),
                                          false))},
        Golden{"loop_continue_if",
               Both(R"({"label":"Start Loop Over If","leftOperand":)" + kReference + R"(,"rightOperand":)" + kStatic0 +
                        R"(,"operator":"==","isValid":false})",
                    Exec("Start Loop Over If", "condition",
                         P("leftOperand", "number", "null") + "," + P("rightOperand", "number", "0") + "," +
                             P("operator", "string", R"("==")"),
                         false))},
        Golden{"loop",
               Both(R"({"label":"Loop","iterationType":"infinite","counter":null,"isValid":true})",
                    Exec("Loop", "loop",
                         P("iterationType", "string", R"("infinite")") + "," + P("counter", "number", "null")))}),
    [](const ::testing::TestParamInfo<Golden>& info) { return info.param.type; });

TEST(GetNewNodeConfigTest, TypesWithoutRecordGetEmptyMaps) {
  const std::string empty = R"({"blockConfig":{},"executionConfig":{}})";
  for (std::string_view type :
       {"capture_screenshot", "conditional_start", "default_condition", "conditional_end", "loop_start", "loop_end",
        "loop_break", "loop_continue", "start", "end", "create_input", "subroutine", "no_such_type"}) {
    types::ValueMap data{
        {"subRoutine", types::Value(types::ValueMap{{"id", types::Value(12.0)}, {"name", types::Value("Sub")}})}};
    EXPECT_EQ(Canonical(types::Value(GetNewNodeConfig("n", "x", type, data))), CanonicalJson(empty)) << type;
  }
}

// A saved block's settings travel as JSON (numbers read back as floats) and
// must still fit their record when the block is next saved.
TEST(GetNewNodeConfigTest, SettingsSurviveTheGraphDocument) {
  for (const auto& info : kBlockTypes) {
    if (FindConfigFactory(info.Key) == nullptr) continue;
    types::ValueMap config = GetNewNodeConfig("var-1", info.DisplayName, info.Key);
    const types::Value& block = config.at("blockConfig");
    types::ValueMap reread = test_maps::MapFromJson(Canonical(block));
    auto decoded = NewBlockConfigFromMap(info.Key, reread);
    ASSERT_NE(decoded, nullptr) << info.Key;
    EXPECT_EQ(types::Value(decoded->Valid()), block.AsMap()->at("isValid")) << info.Key;
    EXPECT_EQ(Canonical(types::Value(decoded->ToBlockConfig())), Canonical(block)) << info.Key;
    EXPECT_EQ(Canonical(types::Value(decoded->ToExecutionConfig())), Canonical(config.at("executionConfig")))
        << info.Key;
  }
}

TEST(GetNewNodeConfigTest, LabelIsTheGivenOne) {
  types::ValueMap config = GetNewNodeConfig("c1", "Rule #1", "condition");
  EXPECT_EQ(config.at("blockConfig").AsMap()->at("label"), types::Value("Rule #1"));
  EXPECT_EQ(config.at("executionConfig").AsMap()->at("name"), types::Value("Rule #1"));
}

}  // namespace
}  // namespace blocks
