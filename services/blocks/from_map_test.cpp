#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/blocks/click_config.h"
#include "services/blocks/condition_config.h"
#include "services/blocks/config_factory.h"
#include "services/blocks/create_variable_config.h"
#include "services/blocks/find_object_config.h"
#include "services/blocks/input_text_config.h"
#include "services/blocks/key_press_config.h"
#include "services/blocks/log_config.h"
#include "services/blocks/loop_config.h"
#include "services/blocks/open_app_config.h"
#include "services/blocks/read_text_config.h"
#include "services/blocks/test_maps.h"
#include "services/blocks/variable_operation_config.h"
#include "services/blocks/wait_config.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::CanonicalJson;
using test_maps::MapFromJson;

TEST(FromMapTest, FindObjectEmptyMapGivesDefaults) {
  auto config = NewFindObjectBlockConfigFromMap({});
  ASSERT_TRUE(config.has_value());
  EXPECT_FALSE(config->IsValid);
  EXPECT_EQ(config->ConfidenceThreshold, 0.8);
  EXPECT_EQ(config->Timeout, 1000);
  EXPECT_EQ(config->ClickBehavior, "firstMatch");
  EXPECT_EQ(config->Screenshot.Source, "self-capture");
  auto errors = config->Validate();
  ASSERT_TRUE(errors.has_value());
  EXPECT_EQ(Canonical(types::Value(*errors)),
            CanonicalJson(R"({"label":"Label is required","templateImage":"Template image is required"})"));
}

TEST(FromMapTest, FindObjectBadMapSaysWhy) {
  ::testing::internal::CaptureStdout();
  auto config = NewFindObjectBlockConfigFromMap(MapFromJson(R"({"timeout":"soon"})"));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(config.has_value());
  EXPECT_THAT(out, ::testing::StartsWith("error unmarshalling find object block config json: cannot read string "
                                         "into FindObjectBlockConfig.timeout (integer) map[timeout:soon]"));

  ::testing::internal::CaptureStdout();
  config = NewFindObjectBlockConfigFromMap({{"timeout", types::Value(HUGE_VAL)}});
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(config.has_value());
  EXPECT_THAT(out, ::testing::StartsWith("error marshalling find object block config"));
}

TEST(FromMapTest, ClickFillsDefaultsAndPasses) {
  auto config = NewClickBlockConfigFromMap(MapFromJson(R"({"label":"Click"})"));
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->IsValid);
  EXPECT_EQ(config->Delay, 1000);
  EXPECT_EQ(config->X, ValueSelection::Static(0));
}

TEST(FromMapTest, NestedObjectsMergeIntoDefaults) {
  // The incoming reference keeps the default option "static" and value 0.
  auto config = NewClickBlockConfigFromMap(MapFromJson(R"({"label":"C","x":{"referenceBlockId":"abc"}})"));
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->IsValid);
  EXPECT_EQ(config->X->BlockConfigSourceOption, "static");
  EXPECT_EQ(config->X->ReferenceBlockID, "abc");
  EXPECT_EQ(config->X->Value, 0.0);
}

TEST(FromMapTest, AbsentOptionalNestedIsMadeFromTheObjectAlone) {
  auto config = NewFindObjectBlockConfigFromMap(MapFromJson(R"({"label":"F","templateImage":{"id":12}})"));
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->IsValid);
  ASSERT_TRUE(config->TemplateImage.has_value());
  EXPECT_EQ(config->TemplateImage->ID, 12);
  EXPECT_FALSE(config->TemplateImage->Name.has_value());
}

TEST(FromMapTest, NullClearsOnlyOptionalFields) {
  auto click = NewClickBlockConfigFromMap(MapFromJson(R"({"label":null,"delay":null,"x":null})"));
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->Label, "");
  EXPECT_FALSE(click->Delay.has_value());
  EXPECT_FALSE(click->X.has_value());
  EXPECT_TRUE(click->Y.has_value());
  EXPECT_FALSE(click->IsValid);

  auto input = NewInputTextBlockConfigFromMap(MapFromJson(R"({"label":"I","text":null,"enablePosition":null})"));
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->Text, "Test");
  EXPECT_FALSE(input->EnablePosition);

  auto read = NewReadTextBlockConfigFromMap(MapFromJson(R"({"label":"R","topLeftX":null,"textFilter":null})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->TopLeftX, ValueSelection::Static(0));
  EXPECT_EQ(read->TextFilter.FilterType, "none");
}

TEST(FromMapTest, ListsReplaceAndKeysMatchLoosely) {
  auto config = NewKeyPressBlockConfigFromMap(
      MapFromJson(R"({"LABEL":"K","Key":"KEYCODE_ENTER","modifiers":["ctrl","shift"],"unknown":1,"isValid":false})"));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->Label, "K");
  EXPECT_EQ(config->Key, "KEYCODE_ENTER");
  EXPECT_THAT(config->Modifiers, ::testing::ElementsAre("ctrl", "shift"));
  EXPECT_TRUE(config->IsValid);  // the incoming isValid is replaced by the check
}

TEST(FromMapTest, MapsThatDoNotFit) {
  EXPECT_FALSE(NewClickBlockConfigFromMap(MapFromJson(R"({"delay":"abc"})")).has_value());
  EXPECT_FALSE(NewClickBlockConfigFromMap(MapFromJson(R"({"delay":1.5})")).has_value());
  EXPECT_FALSE(NewClickBlockConfigFromMap(MapFromJson(R"({"label":{"a":1}})")).has_value());
  EXPECT_FALSE(NewClickBlockConfigFromMap(MapFromJson(R"({"x":"left"})")).has_value());
  EXPECT_FALSE(NewClickBlockConfigFromMap(MapFromJson(R"({"isValid":"yes"})")).has_value());
  EXPECT_FALSE(NewKeyPressBlockConfigFromMap(MapFromJson(R"({"modifiers":[1]})")).has_value());
  EXPECT_FALSE(NewOpenAppBlockConfigFromMap(MapFromJson(R"({"timeout":null,"appName":5})")).has_value());
  // A float that is a whole number is written as an integer and fits.
  auto wait = NewWaitBlockConfigFromMap(MapFromJson(R"({"label":"W","duration":1e3})"));
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(wait->Duration, 1000);
}

TEST(FromMapTest, EveryMakerStartsFromItsDefaults) {
  struct Row {
    std::string_view type;
    bool valid_with_label;
  };
  // With only a label, the defaults decide validity.
  const Row rows[] = {
      {"click", true},
      {"swipe", true},
      {"input_text", true},
      {"key_press", true},
      {"find_object", false},
      {"read_text", true},
      {"create_variable", true},
      {"variable_operation", false},
      {"open_app", false},
      {"wait", true},
      {"log", true},
      {"condition", false},
      {"loop_break_if", false},
      {"loop_continue_if", false},
      {"loop", true},
  };
  for (const Row& row : rows) {
    auto record = NewBlockConfigFromMap(row.type, MapFromJson(R"({"label":"Block"})"));
    ASSERT_NE(record, nullptr) << row.type;
    EXPECT_EQ(record->Valid(), row.valid_with_label) << row.type;
  }
  EXPECT_EQ(NewBlockConfigFromMap("capture_screenshot", {}), nullptr);
  EXPECT_EQ(NewBlockConfigFromMap("click", MapFromJson(R"({"delay":"x"})")), nullptr);
}

TEST(ConfigFactoryTest, FifteenRowsOfEmptyRecords) {
  int rows = 0;
  for (const auto& info : kBlockTypes) {
    if (FindConfigFactory(info.Key) != nullptr) ++rows;
  }
  EXPECT_EQ(rows, 15);
  auto wait = FindConfigFactory("wait")();
  auto* record = dynamic_cast<WaitBlockConfig*>(wait.get());
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->Duration.has_value());
  EXPECT_EQ(FindConfigFactory("loop_start"), nullptr);
}

TEST(ValidateTest, SourceOptionsOfClickSwipeAndInputTextAreKept) {
  ClickBlockConfig click = ClickBlockConfig::Defaults();
  click.Label = "C";
  click.X = ValueSelection{"", std::nullopt, std::nullopt, 4.0};
  click.Y = ValueSelection{"", std::string("b1"), std::string("p"), std::nullopt};
  EXPECT_FALSE(click.Validate().has_value());
  EXPECT_EQ(click.X->BlockConfigSourceOption, "static");
  EXPECT_EQ(click.Y->BlockConfigSourceOption, "reference");

  // Other records check a defaulted copy and keep their own texts.
  CreateVariableBlockConfig variable = CreateVariableBlockConfig::Defaults();
  variable.Label = "  V  ";
  variable.Value = ValueSelection{"", std::nullopt, std::nullopt, 4.0};
  EXPECT_FALSE(variable.Validate().has_value());
  EXPECT_EQ(variable.Value.BlockConfigSourceOption, "");
  EXPECT_EQ(variable.Label, "  V  ");
}

}  // namespace
}  // namespace blocks
