#include "services/blocks/validate_node_config.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/blocks/test_maps.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::CanonicalJson;
using test_maps::MapFromJson;

std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A find-object map that passes, with the label given.
std::string FindObject(const std::string& label) {
  return R"({"label":")" + label +
         R"(","templateImage":{"id":3},"timeout":1000,"captureInterval":1000,"maxMatches":1,"clickDelay":100})";
}

struct Case {
  std::string name;
  std::string type;
  std::string settings;  // JSON, as the UI sends it
  std::string expected;  // JSON
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ValidateNodeConfigTest : public ::testing::TestWithParam<Case> {};

TEST_P(ValidateNodeConfigTest, Result) {
  const Case& c = GetParam();
  ::testing::internal::CaptureStdout();
  types::ValueMap result = ValidateNodeConfig(c.type, MapFromJson(c.settings));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Canonical(types::Value(result)), CanonicalJson(c.expected)) << c.settings;
}

const std::string kPass = R"({"hasError":false})";
const std::string kNoLabel = R"({"hasError":true,"label":"Label is required"})";

INSTANTIATE_TEST_SUITE_P(
    AllBlockTypes, ValidateNodeConfigTest,
    ::testing::Values(
        // click
        Case{"click_label_100", "click", R"({"label":")" + Repeat("a", 100) + R"(","delay":0})", kPass},
        Case{"click_label_101", "click", R"({"label":")" + Repeat("a", 101) + R"(","delay":0})",
             R"({"hasError":true,"label":"Label must be between 1 and 100 characters"})"},
        Case{"click_label_100_two_byte", "click", R"({"label":")" + Repeat("é", 100) + R"(","delay":1})", kPass},
        Case{"click_label_101_two_byte", "click", R"({"label":")" + Repeat("é", 101) + R"(","delay":1})",
             R"({"hasError":true,"label":"Label must be between 1 and 100 characters"})"},
        Case{"click_blank_label_untrimmed", "click", R"({"label":"   ","delay":1000})", kPass},
        Case{"click_only_label", "click", R"({"label":"Click"})", R"({"hasError":true,"delay":"Delay is required"})"},
        Case{"click_negative_delay", "click", R"({"label":"Click","delay":-1})",
             R"({"hasError":true,"delay":"Delay must be greater than 0"})"},
        Case{"click_delay_text_number", "click", R"({"label":"Click","delay":"1500"})", kPass},
        Case{"click_delay_text", "click", R"({"label":"Click","delay":"abc"})",
             R"j({"hasError":true,"error":"json: cannot read string into ClickBlockConfig.delay (integer)"})j"},
        Case{"click_delay_fraction", "click", R"({"label":"Click","delay":0.5})",
             R"j({"hasError":true,"error":"json: cannot read number 0.5 into ClickBlockConfig.delay (integer)"})j"},
        Case{"click_x_value_without_option", "click", R"({"label":"Click","delay":1,"x":{"value":5}})", kPass},
        Case{"click_x_only_reference", "click", R"({"label":"Click","delay":1,"x":{"referenceBlockId":"abc"}})",
             R"({"hasError":true,"x":{"propertyPath":"Property path is required"}})"},
        Case{"click_x_static_without_value", "click",
             R"({"label":"Click","delay":1,"x":{"blockConfigSourceOption":"static"}})",
             R"({"hasError":true,"x":{"value":"Value is required"}})"},
        Case{"click_x_empty", "click", R"({"label":"Click","delay":1,"x":{}})",
             R"({"hasError":true,"x":{"blockConfigSourceOption":"Block config source option is required"}})"},
        Case{
            "click_x_bad_option", "click",
            R"({"label":"Click","delay":1,"x":{"blockConfigSourceOption":"fixed","value":1}})",
            R"({"hasError":true,"x":{"blockConfigSourceOption":"Block config source option must be either static or reference"}})"},
        Case{
            "click_x_reference_empty_id", "click",
            R"({"label":"Click","delay":1,"x":{"blockConfigSourceOption":"reference","referenceBlockId":"","propertyPath":"x"}})",
            R"({"hasError":true,"x":{"referenceBlockId":"Reference block ID is required"}})"},
        Case{"click_empty", "click", "{}",
             R"({"hasError":true,"label":"Label is required","delay":"Delay is required"})"},
        // swipe
        Case{"swipe_duration_99", "swipe", R"({"label":"S","duration":99})",
             R"({"hasError":true,"duration":"Duration must be greater than 100"})"},
        Case{"swipe_duration_0", "swipe", R"({"label":"S","duration":0})",
             R"({"hasError":true,"duration":"Duration must be greater than 100"})"},
        Case{"swipe_duration_100", "swipe", R"({"label":"S","duration":100})", kPass},
        Case{"swipe_bad_start", "swipe",
             R"({"label":"S","duration":100,"startX":{"blockConfigSourceOption":"static"}})",
             R"({"hasError":true,"startX":{"value":"Value is required"}})"},
        // input_text
        Case{"input_text_position_off", "input_text", R"({"label":"T","text":"hi","delay":0,"enablePosition":false})",
             kPass},
        Case{"input_text_position_on_no_x", "input_text",
             R"({"label":"T","text":"hi","delay":0,"enablePosition":true,"y":{"value":3}})",
             R"({"hasError":true,"x":"X position data is required when position is enabled"})"},
        Case{
            "input_text_position_on_both_missing", "input_text",
            R"({"label":"T","text":"hi","delay":0,"enablePosition":true})",
            R"({"hasError":true,"x":"X position data is required when position is enabled","y":"Y position data is required when position is enabled"})"},
        Case{"input_text_position_on_bad_x", "input_text",
             R"({"label":"T","text":"hi","delay":0,"enablePosition":true,"x":{},"y":{"value":3}})",
             R"({"hasError":true,"x":{"blockConfigSourceOption":"Block config source option is required"}})"},
        Case{"input_text_empty_text", "input_text", R"({"label":"T","text":"","delay":-1})",
             R"({"hasError":true,"text":"Text is required","delay":"Delay must be greater than or equal to 0"})"},
        Case{"input_text_text_2001", "input_text", R"({"label":"T","text":")" + Repeat("x", 2001) + R"(","delay":0})",
             R"({"hasError":true,"text":"Text must be between 1 and 2000 characters"})"},
        // key_press
        Case{"key_press_ok", "key_press",
             R"({"label":"K","key":"KEYCODE_ENTER","modifiers":["ctrl","shift"],"duration":10000})", kPass},
        Case{"key_press_duration_10001", "key_press", R"({"label":"K","key":"KEYCODE_A","duration":10001})",
             R"({"hasError":true,"duration":"Duration must be less than or equal to 10 seconds"})"},
        Case{"key_press_duration_negative", "key_press", R"({"label":"K","key":"KEYCODE_A","duration":-1})",
             R"({"hasError":true,"duration":"Duration must be greater than or equal to 0"})"},
        Case{"key_press_bad_modifier_at_1", "key_press",
             R"({"label":"K","key":"KEYCODE_A","modifiers":["ctrl","super"],"duration":5})",
             R"({"hasError":true,"modifiers":{"1":"invalid modifier"}})"},
        Case{"key_press_unknown_key", "key_press", R"({"label":"K","key":"KEYCODE_FOO","duration":5})",
             R"({"hasError":true,"key":"Please select a valid key code"})"},
        Case{"key_press_key_case_counts", "key_press", R"({"label":"K","key":"keycode_a","duration":5})",
             R"({"hasError":true,"key":"Please select a valid key code"})"},
        Case{
            "key_press_empty", "key_press", "{}",
            R"({"hasError":true,"label":"Label is required","key":"Key is required","duration":"Duration is required"})"},
        // find_object
        Case{"find_object_ok", "find_object", FindObject("Find"), kPass},
        Case{"find_object_empty", "find_object", "{}",
             R"({"hasError":true,"label":"Label is required","templateImage":"Template image is required",)"
             R"("timeout":"Timeout is required","captureInterval":"Capture interval is required",)"
             R"("maxMatches":"Max matches is required","clickDelay":"Click delay is required"})"},
        Case{"find_object_label_255_three_byte", "find_object", FindObject(Repeat("€", 255)), kPass},
        Case{"find_object_label_256", "find_object", FindObject(Repeat("a", 256)),
             R"({"hasError":true,"label":"Label must be between 1 and 255 characters"})"},
        Case{"find_object_blank_label", "find_object", FindObject(" \\t\\u00a0 "), kNoLabel},
        Case{
            "find_object_image_id_0", "find_object",
            R"({"label":"F","templateImage":{"id":0,"name":"n","url":"u"},"timeout":0,"captureInterval":0,"maxMatches":1,"clickDelay":0})",
            R"({"hasError":true,"templateImage":{"id":"Image is required"}})"},
        Case{
            "find_object_image_without_id", "find_object",
            R"({"label":"F","templateImage":{"name":"n"},"timeout":0,"captureInterval":0,"maxMatches":1,"clickDelay":0})",
            R"({"hasError":true,"templateImage":{"id":"Image is required"}})"},
        Case{
            "find_object_limits", "find_object",
            R"({"label":"F","templateImage":{"id":1},"timeout":-1,"captureInterval":-1,"maxMatches":0,"clickDelay":-1,)"
            R"("clickBehavior":"lastMatch","clickSettings":"middle","clickType":"triple"})",
            R"({"hasError":true,"timeout":"Timeout must be greater than or equal to 0",)"
            R"("captureInterval":"Capture interval must be greater than or equal to 0",)"
            R"("maxMatches":"Max matches must be greater than or equal to 1",)"
            R"("clickDelay":"Click delay must be greater than or equal to 0",)"
            R"("clickBehavior":"Click behavior must be one of firstMatch, allMatches, or randomMatch",)"
            R"("clickSettings":"Click settings must be one of center, topLeft, topRight, bottomLeft, or bottomRight",)"
            R"("clickType":"Click type must be one of single, double, or right"})"},
        Case{
            "find_object_previous_block_without_id", "find_object",
            R"({"label":"F","templateImage":{"id":1},"timeout":0,"captureInterval":0,"maxMatches":1,"clickDelay":0,"screenshot":{"source":"previous-block"}})",
            R"({"hasError":true,"screenshot":{"referenceBlockId":"ScreenShot block ID is required"}})"},
        Case{
            "find_object_previous_block_empty_id", "find_object",
            R"({"label":"F","templateImage":{"id":1},"timeout":0,"captureInterval":0,"maxMatches":1,"clickDelay":0,"screenshot":{"source":"previous-block","referenceBlockId":""}})",
            kPass},
        // read_text
        Case{"read_text_empty", "read_text", R"({"label":"R"})",
             R"({"hasError":true,)"
             R"("topLeftX":{"blockConfigSourceOption":"Block config source option is required"},)"
             R"("topLeftY":{"blockConfigSourceOption":"Block config source option is required"},)"
             R"("bottomRightX":{"blockConfigSourceOption":"Block config source option is required"},)"
             R"("bottomRightY":{"blockConfigSourceOption":"Block config source option is required"},)"
             R"("textFilter":{"filterType":"Filter type is required"}})"},
        Case{
            "read_text_pattern_empty", "read_text",
            R"({"label":"R","topLeftX":{"value":0},"topLeftY":{"value":0},"bottomRightX":{"value":0},"bottomRightY":{"value":0},)"
            R"("textFilter":{"filterType":"pattern","pattern":""}})",
            R"({"hasError":true,"textFilter":{"pattern":"Pattern is required"}})"},
        Case{
            "read_text_integer_without_bounds", "read_text",
            R"({"label":"R","topLeftX":{"value":0},"topLeftY":{"value":0},"bottomRightX":{"value":0},"bottomRightY":{"value":0},)"
            R"("textFilter":{"filterType":"integerOnly"}})",
            R"({"hasError":true,"textFilter":{"minValue":"Min value is required","maxValue":"Max value is required"}})"},
        Case{
            "read_text_other_filter", "read_text",
            R"({"label":"R","topLeftX":{"value":0},"topLeftY":{"value":0},"bottomRightX":{"value":0},"bottomRightY":{"value":0},)"
            R"("textFilter":{"filterType":"uppercase"}})",
            kPass},
        // create_variable
        Case{"create_variable_ok", "create_variable", R"({"label":"V","value":{"value":1}})", kPass},
        Case{
            "create_variable_blank", "create_variable", R"({"label":"  ","value":{}})",
            R"({"hasError":true,"label":"Label is required","value":{"blockConfigSourceOption":"Block config source option is required"}})"},
        // variable_operation
        Case{"divide_by_static_zero", "variable_operation",
             R"({"label":"Op","value":{"blockConfigSourceOption":"static","value":0},"operation":"divide",)"
             R"("variable":{"referenceBlockId":"var-1","propertyPath":"value"}})",
             R"({"hasError":true,"operation":"cannot divide by zero"})"},
        Case{"divide_by_static_minus_zero", "variable_operation",
             R"({"label":"Op","value":{"value":-0.0},"operation":"divide",)"
             R"("variable":{"referenceBlockId":"var-1","propertyPath":"value"}})",
             R"({"hasError":true,"operation":"cannot divide by zero"})"},
        Case{
            "divide_by_reference", "variable_operation",
            R"({"label":"Op","value":{"blockConfigSourceOption":"reference","referenceBlockId":"b","propertyPath":"p"},"operation":"divide",)"
            R"("variable":{"referenceBlockId":"var-1","propertyPath":"value"}})",
            kPass},
        Case{
            "variable_forced_reference", "variable_operation",
            R"({"label":"Op","value":{"value":2},"operation":"add","variable":{"blockConfigSourceOption":"static","value":3}})",
            R"({"hasError":true,"variable":{"referenceBlockId":"Reference block ID is required","propertyPath":"Property path is required"}})"},
        Case{
            "operation_unknown", "variable_operation",
            R"({"label":"Op","value":{"value":2},"operation":"mod","variable":{"referenceBlockId":"v","propertyPath":"p"}})",
            R"({"hasError":true,"operation":"Operation must be one of add, subtract, multiply, divide, or set"})"},
        Case{"operation_missing", "variable_operation",
             R"({"label":"Op","value":{"value":2},"variable":{"referenceBlockId":"v","propertyPath":"p"}})",
             R"({"hasError":true,"operation":"Operation is required"})"},
        // open_app
        Case{"open_app_ok", "open_app", R"({"label":"O","appName":"com.example","timeout":0})", kPass},
        Case{
            "open_app_blank", "open_app", R"({"label":" ","appName":"  ","timeout":-1})",
            R"({"hasError":true,"label":"Label is required","appName":"App name is required","timeout":"Timeout must be greater than 0"})"},
        Case{"open_app_name_256", "open_app", R"({"label":"O","appName":")" + Repeat("a", 256) + R"("})",
             R"({"hasError":true,"appName":"App name must be between 1 and 255 characters"})"},
        // wait
        Case{"wait_ok", "wait", R"({"label":"W","duration":100})", kPass},
        Case{"wait_99", "wait", R"({"label":"W","duration":99})",
             R"({"hasError":true,"duration":"Duration must be greater than 100"})"},
        Case{"wait_0", "wait", R"({"label":"W","duration":0})",
             R"({"hasError":true,"duration":"Duration must be greater than 100"})"},
        Case{"wait_null", "wait", R"({"label":"W","duration":null})",
             R"({"hasError":true,"duration":"Duration is required"})"},
        Case{"wait_blank_label_trimmed", "wait", R"({"label":"   ","duration":500})", kNoLabel},
        Case{"wait_duration_text", "wait", R"({"label":"W","duration":"500"})", kPass},
        Case{"wait_duration_exponent_text", "wait", R"({"label":"W","duration":"1e3"})", kPass},
        // log
        Case{"log_ok", "log", R"({"label":"L","message":"hi","variable":{"blockConfigSourceOption":"nonsense"}})",
             kPass},
        Case{"log_blank_message", "log", R"({"label":"L","message":"  "})",
             R"({"hasError":true,"message":"Message is required"})"},
        Case{"log_long_message", "log", R"({"label":"L","message":")" + Repeat("m", 256) + R"("})",
             R"({"hasError":true,"message":"Message must be between 1 and 255 characters"})"},
        // condition family
        Case{
            "condition_left_static_only", "condition",
            R"({"label":"C","leftOperand":{"blockConfigSourceOption":"static","value":4},"rightOperand":{"value":0},"operator":">"})",
            R"({"hasError":true,"leftOperand":{"referenceBlockId":"Reference block ID is required","propertyPath":"Property path is required"}})"},
        Case{
            "condition_ok", "condition",
            R"({"label":"C","leftOperand":{"referenceBlockId":"b","propertyPath":"p"},"rightOperand":{"value":0},"operator":"<="})",
            kPass},
        Case{
            "loop_break_if_bad_operator", "loop_break_if",
            R"({"label":"C","leftOperand":{"referenceBlockId":"b","propertyPath":"p"},"rightOperand":{"value":0},"operator":"=~"})",
            R"({"hasError":true,"operator":"Invalid operator"})"},
        Case{
            "loop_continue_if_right_empty", "loop_continue_if",
            R"({"label":"C","leftOperand":{"referenceBlockId":"b","propertyPath":"p"},"rightOperand":{},"operator":"=="})",
            R"({"hasError":true,"rightOperand":{"blockConfigSourceOption":"Block config source option is required"}})"},
        // loop
        Case{"loop_counter_1", "loop", R"({"label":"L","iterationType":"counter","counter":1})",
             R"({"hasError":true,"counter":"Counter value must be at least 2"})"},
        Case{"loop_counter_missing", "loop", R"({"label":"L","iterationType":"counter"})",
             R"({"hasError":true,"counter":"Counter value is required"})"},
        Case{"loop_counter_2", "loop", R"({"label":"L","iterationType":"counter","counter":2})", kPass},
        Case{"loop_infinite", "loop", R"({"label":"L","iterationType":"infinite"})", kPass},
        Case{"loop_bad_type", "loop", R"({"label":"L","iterationType":"while","counter":1})",
             R"({"hasError":true,"iterationType":"Invalid loop type"})"},
        // no settings record
        Case{"capture_screenshot", "capture_screenshot", R"({"label":"","anything":{"x":1}})", kPass},
        Case{"subroutine", "subroutine", "{}", kPass}, Case{"unknown_type", "no_such_block", R"({"label":""})", kPass}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ValidateNodeConfigDiagnosticsTest, LinesOnStandardOutput) {
  ::testing::internal::CaptureStdout();
  (void)ValidateNodeConfig("capture_screenshot", {});
  (void)ValidateNodeConfig("wait", MapFromJson(R"({"label":"W"})"));
  (void)ValidateNodeConfig("wait", MapFromJson(R"({"label":"W","duration":"x"})"));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::HasSubstr("No config factory found for block type capture_screenshot\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Error validating config map[duration:Duration is required]\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Error unmarshalling data into config map[duration:x label:W]\n"));
}

TEST(ValidateNodeConfigDiagnosticsTest, UnencodableMap) {
  ::testing::internal::CaptureStdout();
  types::ValueMap settings{{"label", types::Value("W")}, {"duration", types::Value(std::nan(""))}};
  types::ValueMap result = ValidateNodeConfig("wait", settings);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Canonical(types::Value(result)),
            CanonicalJson(R"({"hasError":true,"error":"json: unsupported value: NaN"})"));
  EXPECT_THAT(out, ::testing::HasSubstr("Error converting data to bytes json: unsupported value: NaN\n"));
}

}  // namespace
}  // namespace blocks
