#include "services/app_services.h"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "services/bind.h"
#include "utils/builtin_settings.h"
#include "utils/config.h"

namespace services {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using webview::testing::RecordingUi;

// Which of the services exist (constructed), or hold the context `ui`.
// (The updater is one per process, so an earlier test in the same process
// may have given it a context of its own: contexts are compared, not just
// checked for presence.)
std::vector<std::string> Present(const Services& s, bool contexts, const webview::UiContext* ui = nullptr) {
  std::vector<std::string> out;
  auto add = [&](const char* name, const auto* service) {
    if (service == nullptr) return;
    if (!contexts || (ui != nullptr && service->Context() == ui)) out.push_back(name);
  };
  add("UserService", s.user);
  add("UserImageService", s.user_images);
  add("AuthService", s.auth);
  add("Helpers", s.helpers);
  add("MacroService", s.macros);
  add("EmulatorGroupService", s.groups);
  add("MacroExecutionService", s.execution);
  add("EmulatorPortScannerService", s.port_scanner);
  add("VersionManagementService", s.versions);
  add("UpdaterService", s.updater);
  add("MarketplaceService", s.marketplace);
  return out;
}

// Services a test made for itself (the process's own are never destroyed;
// the updater is the process's one).
struct OwnServices : Services {
  ~OwnServices() {
    delete user;
    delete user_images;
    delete auth;
    delete helpers;
    delete macros;
    delete groups;
    delete execution;
    delete port_scanner;
    delete versions;
    delete marketplace;
  }
};

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::AppConfig config;
    config.BaseUrl = "api.example.test";
    utils::SetConfig(config);
  }
  base::testing::TempDir data_;
  base::testing::ScopedEnv env_{"ProgramData", data_.path()};
};

const std::vector<std::string> kConstructionOrder = {"UserService",
                                                     "UserImageService",
                                                     "AuthService",
                                                     "Helpers",
                                                     "MacroService",
                                                     "EmulatorGroupService",
                                                     "MacroExecutionService",
                                                     "EmulatorPortScannerService",
                                                     "VersionManagementService",
                                                     "UpdaterService",
                                                     "MarketplaceService"};

TEST_F(StartUpTest, ServicesAreConstructedInOrderWithoutContexts) {
  OwnServices made;
  auto steps = ConstructionSteps(made);
  std::vector<std::string> names;
  for (const Step& step : steps) names.emplace_back(step.name);
  EXPECT_EQ(names, kConstructionOrder);

  // Each step makes exactly its own service.
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    step.run();
    expected.emplace_back(step.name);
    EXPECT_EQ(Present(made, false), expected) << "after " << step.name;
  }
  for (auto* ctx : {made.user_images->Context(), made.auth->Context(), made.execution->Context(),
                    made.marketplace->Context(), static_cast<webview::UiContext*>(made.macros->Context())}) {
    EXPECT_EQ(ctx, nullptr) << "no context before the start hook";
  }
}

TEST_F(StartUpTest, StartHookHandsTheContextOutInOrder) {
  OwnServices made;
  for (const Step& step : ConstructionSteps(made)) step.run();
  App app;
  RecordingUi ui;
  std::vector<std::string> clients;
  ApiClientFactory factory = [&](const std::string& base_url, webview::UiContext& ctx) {
    EXPECT_EQ(&ctx, &ui);
    EXPECT_EQ(app.Context(), &ui) << "the App has its context before the client is made";
    EXPECT_TRUE(Present(made, true, &ui).empty()) << "and no service yet";
    clients.push_back(base_url);
  };
  auto steps = StartupSteps(app, made, factory);
  std::vector<std::string> names;
  for (const StartStep& step : steps) names.emplace_back(step.name);
  EXPECT_THAT(names, ElementsAre("App", "ApiClient", "AuthService", "Helpers", "MacroService", "UserService",
                                 "UserImageService", "EmulatorGroupService", "MacroExecutionService",
                                 "EmulatorPortScannerService", "VersionManagementService", "UpdaterService",
                                 "MarketplaceService"));

  std::vector<std::string> given;
  for (const StartStep& step : steps) {
    step.run(ui);
    const std::string name(step.name);
    if (name == "App") {
      EXPECT_EQ(app.Context(), &ui);
      continue;
    }
    if (name == "ApiClient") {
      EXPECT_THAT(clients, ElementsAre("api.example.test"));
      continue;
    }
    given.push_back(name);
    // Present() lists in construction order; compare as sets of names so far.
    auto now = Present(made, true, &ui);
    std::sort(now.begin(), now.end());
    auto want = given;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(now, want) << "after " << name;
  }
  EXPECT_EQ(Present(made, true, &ui).size(), 11u);
  EXPECT_EQ(clients.size(), 1u);
}

TEST_F(StartUpTest, InitFillsTheSharedServicesOnce) {
  Init();
  const Services first = Shared();
  EXPECT_EQ(Present(first, false), kConstructionOrder);
  Init();
  EXPECT_EQ(Shared().auth, first.auth);
  EXPECT_EQ(Shared().updater, &InitUpdater({})) << "the updater is one instance";
}

TEST(QuitQuestionTest, Answers) {
  struct Case {
    const char* name;
    base::Result<std::string> answer;
    bool keep_open;
  };
  const Case cases[] = {
      {"Yes closes", std::string("Yes"), false},
      {"No keeps the window", std::string("No"), true},
      {"closing the dialog keeps the window", std::string(""), true},
      {"a dialog that cannot be shown closes", base::Fail("no dialog"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    ui.AnswerMessage(c.answer);
    EXPECT_EQ(onBeforeClose(ui), c.keep_open);
    auto dialogs = ui.MessageDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].type, "question");
    EXPECT_EQ(dialogs[0].title, "Quit?");
    EXPECT_EQ(dialogs[0].message, "Are you sure you want to quit?");
    EXPECT_THAT(dialogs[0].buttons, ElementsAre("Yes", "No"));
    EXPECT_EQ(dialogs[0].default_button, "Yes");
    EXPECT_EQ(dialogs[0].cancel_button, "No");
  }
}

TEST(BindTest, TwelveObjectsInOrderAndTheVersion) {
  EXPECT_THAT(BindOrder(),
              ElementsAre("App", "AuthService", "Helpers", "MacroService", "UserService", "UserImageService",
                          "EmulatorGroupService", "MacroExecutionService", "EmulatorPortScannerService",
                          "VersionManagementService", "UpdaterService", "MarketplaceService"));
  App app;
  webview::Bridge bridge;
  BindAll(bridge, app, Services{});
  auto version = bridge.CallByName("App.GetCurrentVersion", "[]");
  ASSERT_TRUE(version) << version.error().What();
  EXPECT_EQ(*version, webview::Json(std::string(utils::ProgramVersion())));
  EXPECT_EQ(app.GetCurrentVersion(), utils::ProgramVersion());

  const auto described = bridge.Describe();
  ASSERT_FALSE(described.empty());
  EXPECT_EQ(described[0]["object"], "App");
  EXPECT_EQ(described[0]["name"], "GetCurrentVersion");
  EXPECT_EQ(described[0]["result"], "string");
  // Objects appear in bind order.
  std::vector<std::string> objects;
  for (const auto& op : described) {
    if (objects.empty() || objects.back() != op["object"]) objects.push_back(op["object"]);
  }
  std::vector<std::string> order(BindOrder().begin(), BindOrder().end());
  for (size_t i = 1; i < objects.size(); ++i) {
    auto a = std::find(order.begin(), order.end(), objects[i - 1]);
    auto b = std::find(order.begin(), order.end(), objects[i]);
    EXPECT_LT(a, b) << objects[i - 1] << " before " << objects[i];
  }
  // A service that does not exist answers with an error, never a crash.
  auto missing = bridge.CallByName("MacroExecutionService.CountRunningDevices", "[]");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(),
            "MacroExecutionService.CountRunningDevices: MacroExecutionService is not available");
}

}  // namespace
}  // namespace services
