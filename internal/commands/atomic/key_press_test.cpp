#include "internal/commands/atomic/key_press.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::Number;
using testing::Raw;
using testing::RunContext;

std::shared_ptr<KeyPressCommand> Build(std::vector<core::RawProperty> properties) {
  auto cmd = NewKeyPressCommand("k1", "Enter", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

core::RawProperty Modifiers(types::ValueList items) {
  return testing::Static("modifiers", "string_array", types::Value(std::move(items)));
}

TEST(KeyPressTest, PressesTheKeyCodeOnly) {
  RunContext run;
  auto cmd = Build({Number("key", 66)});
  EXPECT_EQ(cmd->String(), "KeyPressCommand: Enter (k1)");
  ASSERT_TRUE(cmd->Validate(run.ctx));
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  EXPECT_THAT(run.device->Calls(), ElementsAre("PressKey 66"));
  EXPECT_THAT(run.Lines(),
              ElementsAre("DEBUG [Enter] Validating command",     //
                          "DEBUG [Enter] Resolving parameters",   //
                          "DEBUG [Enter] Resolving modifiers",    //
                          "DEBUG [Enter] Resolved modifiers as string array: []",
                          "DEBUG [Enter] Validating modifiers",  //
                          "DEBUG [Enter] Successfully resolved parameters: key=66, duration=100, "
                          "modifiers=[]",
                          "DEBUG [Enter] Starting execution",       //
                          "DEBUG [Enter] Using cached parameters",  //
                          "USER [Enter] Pressing key 66",           //
                          "USER [Enter] Successfully pressed key 66", "DEBUG [Enter] Clearing resolved parameters"));
  EXPECT_FALSE(cmd->HasResolvedParams());
}

// Modifiers from the document: trimmed and lower-cased, checked against the
// set, named in the log (with a warning that they are not applied), and
// never handed to the device.
TEST(KeyPressTest, Modifiers) {
  struct Case {
    std::string name;
    core::RawProperty modifiers;
    std::optional<std::string> error;  // nullopt: success
    std::string suffix;
  };
  const std::vector<Case> cases = {
      {"ctrl shift", Modifiers({" Ctrl ", "SHIFT"}), std::nullopt, " with modifiers ctrl, shift"},
      {"the whole set", Modifiers({"alt", "Command", "\twin\n", "super", "ctrl", "shift"}), std::nullopt,
       " with modifiers alt, command, win, super, ctrl, shift"},
      {"empty list", Modifiers({}), std::nullopt, ""},
      {"meta", Modifiers({"ctrl", "meta"}), "invalid modifier: meta", ""},
      {"meta padded", Modifiers({" META "}), "invalid modifier: meta", ""},
      // Declared as a number, a list with a non-text item gets past the
      // parser and is refused here.
      {"non-text item", testing::Static("modifiers", "number", types::ValueList{"ctrl", 1.0}),
       "modifier must be a string", ""},
      {"single text", testing::Static("modifiers", "number", "ctrl"), "invalid modifiers type", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunContext run;
    auto cmd = Build({Number("key", 47), c.modifiers});
    auto valid = cmd->Validate(run.ctx);
    if (c.error) {
      ASSERT_FALSE(valid);
      EXPECT_EQ(valid.error().What(), *c.error);
      EXPECT_THAT(run.device->Calls(), IsEmpty());
      continue;
    }
    ASSERT_TRUE(valid) << valid.error().What();
    ASSERT_TRUE(cmd->Execute(run.ctx).Success);
    EXPECT_THAT(run.device->Calls(), ElementsAre("PressKey 47"));
    const auto lines = run.Lines();
    EXPECT_THAT(lines, Contains("USER [Enter] Pressing key 47" + c.suffix));
    EXPECT_THAT(lines, Contains("USER [Enter] Successfully pressed key 47" + c.suffix));
    if (c.suffix.empty()) {
      EXPECT_THAT(lines, Contains("DEBUG [Enter] Converted modifiers from interface array: []"));
      for (const std::string& line : lines) EXPECT_EQ(line.rfind("WARN", 0), std::string::npos) << line;
    } else {
      EXPECT_THAT(lines, Contains("WARN [Enter] Modifiers " + c.suffix.substr(std::string(" with modifiers ").size()) +
                                  " are not applied: only key 47 is sent to the device"));
    }
  }
}

TEST(KeyPressTest, ModifierLinesAndErrors) {
  RunContext run;
  auto cmd = Build({Number("key", 47), Modifiers({" Ctrl ", "SHIFT"})});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_THAT(run.Lines(), Contains("DEBUG [Enter] Converted modifiers from interface array: [ctrl shift]"));
  EXPECT_EQ(run.Lines().back(),
            "DEBUG [Enter] Successfully resolved parameters: key=47, duration=100, modifiers=[ctrl shift]");

  RunContext bad;
  ASSERT_FALSE(Build({Number("key", 47), Modifiers({"meta"})})->Validate(bad.ctx));
  EXPECT_EQ(bad.Lines().back(), "ERROR [Enter] Invalid modifiers: invalid modifier: meta");

  RunContext item;
  ASSERT_FALSE(
      Build({Number("key", 47), testing::Static("modifiers", "number", types::ValueList{2.0})})->Validate(item.ctx));
  EXPECT_EQ(item.Lines().back(), "ERROR [Enter] Invalid modifier type: modifier must be a string");

  RunContext kind;
  ASSERT_FALSE(Build({Number("key", 47), testing::Static("modifiers", "number", "ctrl")})->Validate(kind.ctx));
  EXPECT_EQ(kind.Lines().back(), "ERROR [Enter] Unexpected modifiers type: invalid modifiers type");
}

TEST(KeyPressTest, ValidateModifiersNormalisesOnlyForTheCheck) {
  EXPECT_TRUE(validateModifiers({}));
  EXPECT_TRUE(validateModifiers({" CTRL", "Super "}));
  auto meta = validateModifiers({"ctrl", " Meta "});
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().What(), "invalid modifier: meta");
}

TEST(KeyPressTest, KeyAndDurationChecks) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;  // empty: passes
    std::string line;
  };
  const std::vector<Case> cases = {
      {{Number("key", 0)}, "key cannot be empty", "ERROR [Enter] Invalid key value: key cannot be empty"},
      {{testing::Static("key", "number", "enter")},
       "failed to resolve key: ",
       "ERROR [Enter] Failed to resolve key: failed to resolve key: "},
      {{Number("key", 66), Number("duration", -1)},
       "duration cannot be negative",
       "ERROR [Enter] Invalid duration value: duration cannot be negative"},
      {{Number("key", 66), testing::Static("duration", "number", nullptr)},
       "failed to resolve duration: cannot convert <nil> to int",
       "ERROR [Enter] Failed to resolve duration: failed to resolve duration: cannot convert <nil> to int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunContext run;
    auto cmd = Build(c.properties);
    auto valid = cmd->Validate(run.ctx);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().What().substr(0, c.error.size()), c.error);
    EXPECT_EQ(run.Lines().back().substr(0, c.line.size()), c.line);
    auto result = cmd->Execute(run.ctx);
    ASSERT_FALSE(result.Success);
    EXPECT_EQ(run.Lines().back(), "ERROR [Enter] Failed to resolve parameters: " + valid.error().What());
    EXPECT_THAT(run.device->Calls(), IsEmpty());
  }
}

TEST(KeyPressTest, NegativeKeysAndLongDurationsPass) {
  RunContext run;
  ASSERT_TRUE(Build({Number("key", -3)})->Execute(run.ctx).Success);
  ASSERT_TRUE(Build({Number("key", 66), Number("duration", 5000)})->Execute(run.ctx).Success);
  EXPECT_THAT(run.device->Calls(), ElementsAre("PressKey -3", "PressKey 66"));
}

TEST(KeyPressTest, DeviceErrorIsReturnedAsItIs) {
  RunContext run;
  run.device->press_key = [](const base::Context&) { return base::Fail("unknown key"); };
  auto cmd = Build({Number("key", 66)});
  auto result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "unknown key");
  EXPECT_EQ(result.Error->Cause(), nullptr);
  const auto lines = run.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "ERROR [Enter] Failed to press key 66: unknown key");
  EXPECT_THAT(lines, Not(Contains("USER [Enter] Successfully pressed key 66")));
  EXPECT_FALSE(cmd->HasResolvedParams());
}

TEST(KeyPressTest, ConstructionErrors) {
  auto missing = NewKeyPressCommand("k1", "Enter", Raw({}), "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "invalid key press command properties: required property missing: key");
  auto bad = NewKeyPressCommand("k1", "Enter", Raw({Number("key", 1), Modifiers({"ctrl", 1.0})}), "stop", "", 1,
                                std::chrono::nanoseconds(0));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(),
            "invalid key press command properties: invalid value for modifiers: all elements in the array must be "
            "strings");
}

}  // namespace
}  // namespace atomic
