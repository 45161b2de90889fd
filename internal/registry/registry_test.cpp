#include "internal/registry/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/env.h"
#include "internal/commands/atomic/capture_screenshot.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "internal/commands/core/testing/received_command.h"
#include "pkg/imageutils/image_utils.h"

namespace registry {
namespace {

using core::testing::Received;
using core::testing::ReceivedCommand;
using core::testing::ReceivingCreator;
using CommandResult = base::Result<std::shared_ptr<types::Command>>;

CommandCreator FailingCreator(const std::string& text) {
  return [text](const std::string&, const std::string&, const core::RawProperties&, types::ErrorConfig,
                const core::RawInputValues&) -> CommandResult { return base::Fail(text); };
}

const core::RawProperties kRaw = std::vector<core::RawProperty>{core::MakeRawProperty("x", "number", "static", 10.0)};
const core::RawInputValues kInputs = {core::MakeRawInputValue("a1", "count", {})};

TEST(RegistryTest, CreatePassesEverythingThrough) {
  Registry r;
  ASSERT_TRUE(r.Register("subroutineCall", ReceivingCreator("subroutineCall")));
  const types::ErrorConfig config{"skip", "c9", 3, std::chrono::nanoseconds(0)};
  auto cmd = r.Create("subroutineCall", "c1", "Call", kRaw, config, kInputs);
  ASSERT_TRUE(cmd) << cmd.error().What();
  auto* fake = dynamic_cast<ReceivedCommand*>(cmd->get());
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->ID(), "c1");
  EXPECT_EQ(fake->Name(), "Call");
  EXPECT_EQ(*fake->GetErrorConfig(), config);
  EXPECT_EQ(fake->Got().properties, kRaw);
  EXPECT_EQ(fake->Got().input_values, kInputs);
}

TEST(RegistryTest, DuplicateRegisterKeepsTheFirstEntry) {
  Registry r;
  ASSERT_TRUE(r.Register("click", ReceivingCreator("click")));
  auto again = r.Register("click", FailingCreator("second"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), "command type already registered: click");
  auto cmd = r.Create("click", "c1", "n", kRaw, {}, {});
  ASSERT_TRUE(cmd) << cmd.error().What();
  EXPECT_EQ((*cmd)->Type(), "click");
}

TEST(RegistryTest, UnknownKindsFail) {
  Registry r;
  ASSERT_TRUE(r.Register("click", ReceivingCreator("click")));
  ASSERT_TRUE(r.Register("createVariable", ReceivingCreator("createVariable")));
  for (const char* key : {"Click", "click ", "", "create_variable", "dynamic"}) {
    auto cmd = r.Create(key, "c1", "n", kRaw, {}, {});
    ASSERT_FALSE(cmd) << key;
    EXPECT_EQ(cmd.error().What(), std::string("unknown command type: ") + key);
  }
}

TEST(RegistryTest, ConstructorErrorsPassUnchanged) {
  Registry r;
  ASSERT_TRUE(r.Register("click", FailingCreator("invalid click command properties: required property missing: x")));
  auto cmd = r.Create("click", "c1", "n", std::nullopt, {}, {});
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().What(), "invalid click command properties: required property missing: x");
}

TEST(RegistryTest, CreateRunsTheConstructorOutsideTheLock) {
  // Never destroyed: should Create deadlock, its thread still uses it.
  static Registry* const r = new Registry();
  ASSERT_TRUE(r->Register("inner", ReceivingCreator("inner")));
  ASSERT_TRUE(r->Register("outer",
                          [](const std::string& id, const std::string& name, const core::RawProperties& raw,
                             types::ErrorConfig config, const core::RawInputValues& inputs) -> CommandResult {
                            auto registered = r->Register("late", ReceivingCreator("late"));
                            if (!registered) return base::Fail(registered.error());
                            return r->Create("inner", id, name, raw, std::move(config), inputs);
                          }));

  std::packaged_task<CommandResult()> task([] { return r->Create("outer", "c1", "n", kRaw, {}, {}); });
  auto done = task.get_future();
  std::thread(std::move(task)).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "Create deadlocked";
  auto cmd = done.get();
  ASSERT_TRUE(cmd) << cmd.error().What();
  EXPECT_EQ((*cmd)->Type(), "inner");
  EXPECT_TRUE(r->Create("late", "c2", "n", kRaw, {}, {}));
}

// A constructor of the shape every command kind has.
base::Result<std::shared_ptr<ReceivedCommand>> NewFakeCommand(const std::string& id, const std::string& name,
                                                              const core::RawProperties& raw, types::ErrorAction action,
                                                              std::string target, int64_t maxRetries,
                                                              std::chrono::nanoseconds interval) {
  if (!raw) return base::Fail("invalid fake command properties: raw properties cannot be nil");
  return std::make_shared<ReceivedCommand>(
      Received{"fake", id, name, raw, types::ErrorConfig{action, target, maxRetries, interval}, {}});
}

base::Result<std::shared_ptr<ReceivedCommand>> NewFakeCallCommand(const std::string& id, const std::string& name,
                                                                  const core::RawProperties& raw,
                                                                  types::ErrorAction action, std::string target,
                                                                  int64_t maxRetries, std::chrono::nanoseconds interval,
                                                                  const core::RawInputValues& inputs) {
  return std::make_shared<ReceivedCommand>(
      Received{"call", id, name, raw, types::ErrorConfig{action, target, maxRetries, interval}, inputs});
}

TEST(RegistryTest, AdaptersPassTheErrorFieldsAndOnlyTheCallGetsInputValues) {
  Registry r;
  ASSERT_TRUE(r.Register("fake", FromConstructor(NewFakeCommand)));
  ASSERT_TRUE(r.Register("call", FromConstructorWithInputValues(NewFakeCallCommand)));
  const types::ErrorConfig config{"goto", "c7", 2, std::chrono::nanoseconds(5)};

  auto plain = r.Create("fake", "c1", "n", kRaw, config, kInputs);
  ASSERT_TRUE(plain) << plain.error().What();
  auto* fake = dynamic_cast<ReceivedCommand*>(plain->get());
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(*fake->GetErrorConfig(), config);
  EXPECT_TRUE(fake->Got().input_values.empty());

  auto call = r.Create("call", "c2", "n", kRaw, config, kInputs);
  ASSERT_TRUE(call) << call.error().What();
  EXPECT_EQ(dynamic_cast<ReceivedCommand*>(call->get())->Got().input_values, kInputs);

  auto failed = r.Create("fake", "c3", "n", std::nullopt, config, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "invalid fake command properties: raw properties cannot be nil");
}

// The twenty built-in kinds in registration order. Every registered default
// must be one of them, in this order; kinds join as they are built.
TEST(DefaultCommandsTest, AreAmongTheBuiltInKindsInOrder) {
  const std::vector<std::string> kinds = {
      "click",          "label",      "end",       "createVariable", "decrementVariable", "incrementVariable",
      "find_object",    "open_app",   "swipe",     "wait",           "jump_if",           "capture_screenshot",
      "read_text",      "input_text", "key_press", "jump_to",        "create_variable",   "variable_operation",
      "subroutineCall", "log",
  };
  ASSERT_EQ(kinds.size(), 20u);

  const std::vector<DefaultCommand> defaults = DefaultCommands();
  auto next = kinds.begin();
  for (const DefaultCommand& entry : defaults) {
    auto found = std::find(next, kinds.end(), entry.key);
    ASSERT_NE(found, kinds.end()) << entry.key << " is unknown or out of order";
    ASSERT_TRUE(entry.creator) << entry.key;
    next = found + 1;
  }

  // RegisterDefaultCommands registers exactly that list.
  Registry r;
  r.RegisterDefaultCommands();
  for (const std::string& kind : kinds) {
    const bool isDefault =
        std::any_of(defaults.begin(), defaults.end(), [&](const DefaultCommand& d) { return d.key == kind; });
    auto again = r.Register(kind, ReceivingCreator(kind));
    EXPECT_EQ(!again, isDefault) << kind;
  }
}

TEST(GetInstanceTest, ReturnsOneRegistryWithTheDefaults) {
  Registry& first = GetInstance();
  EXPECT_EQ(&first, &GetInstance());
  for (const DefaultCommand& entry : DefaultCommands()) {
    auto again = first.Register(std::string(entry.key), ReceivingCreator("x"));
    ASSERT_FALSE(again) << entry.key;
    EXPECT_EQ(again.error().What(), "command type already registered: " + std::string(entry.key));
  }
}

// The image commands take the matcher the registry was built with; the
// process-wide registry hands the process-wide one.
TEST(RegistryTest, ImageCommandsUseTheMatcherTheRegistryWasGiven) {
  base::testing::TempDir dir;
  auto own = imageutils::ImageUtils::New(dir.path(), 1, false);
  ASSERT_TRUE(own) << own.error().What();
  Registry custom(atomic::Vision{.Images = own->get()});
  custom.RegisterDefaultCommands();
  auto capture = [](const Registry& registry) -> imageutils::ImageUtils* {
    auto made = registry.Create(std::string(types::kCommandCaptureScreenshot), "c1", "Capture",
                                core::RawProperties(std::vector<core::RawProperty>{}), types::ErrorConfig{}, {});
    EXPECT_TRUE(made) << made.error().What();
    if (!made) return nullptr;
    auto* command = dynamic_cast<atomic::CaptureImageCommand*>(made->get());
    return command == nullptr ? nullptr : command->Images();
  };
  EXPECT_EQ(capture(custom), own->get());
  auto shared = imageutils::GetInstance();
  ASSERT_TRUE(shared);
  EXPECT_EQ(capture(GetInstance()), *shared);
}

}  // namespace
}  // namespace registry
