// Bound operations as the UI calls them, with records crossing as JSON, over
// the real client against the local stand-in of the maker's server.
#include <gtest/gtest.h>

#include "internal/platform/webview/bridge.h"
#include "internal/utils/testing/recording_writer.h"
#include "sdk/client.h"
#include "services/bind.h"
#include "standin/testing/harness.h"

namespace services {
namespace {

TEST(BoundGroupsAndVersions, RoundTripThroughTheStandIn) {
  standin::testing::Harness h;
  const auto account = h.SignUp("ada@example.test");
  internal::utils::testing::RecordingWriter log;
  sdk::ClientOptions options;
  options.CaFile = h.server().CaFile();
  options.WorkbenchLogger = log.Logger();
  options.DefaultLogger = log.Logger();
  std::shared_ptr<sdk::Client> client = sdk::NewClient(h.server().Host(), nullptr, options);
  client->SetAccessToken(account.access_token);
  client->SetRefreshToken(account.refresh_token);

  EmulatorGroupService groups(log.Logger(), [client] { return client; });
  VersionManagementService versions([client] { return client; });
  Services s;
  s.groups = &groups;
  s.versions = &versions;
  App app;
  webview::Bridge bridge;
  BindAll(bridge, app, s);

  auto made = bridge.CallByName("EmulatorGroupService.CreateEmulatorGroup", R"([{"name":"Farm","description":"x"}])");
  ASSERT_TRUE(made) << made.error().What();
  EXPECT_EQ((*made)["name"], "Farm");
  const std::string id = std::to_string((*made)["id"].get<int64_t>());
  auto got = bridge.CallByName("EmulatorGroupService.GetEmulatorGroup", "[\"" + id + "\"]");
  ASSERT_TRUE(got) << got.error().What();
  EXPECT_EQ((*got)["id"], (*made)["id"]);
  // Identifiers go into paths only as decimal numbers.
  auto sneaky = bridge.CallByName("EmulatorGroupService.GetEmulatorGroup", R"(["1/../users/me"])");
  EXPECT_FALSE(sneaky);
  auto bad = bridge.CallByName("EmulatorGroupService.CreateEmulatorGroup", R"([{"name":5}])");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().What().find("error parsing arguments"), std::string::npos) << bad.error().What();
  EXPECT_TRUE(bridge.CallByName("EmulatorGroupService.DeleteEmulatorGroup", "[\"" + id + "\"]"));

  auto latest = bridge.CallByName("VersionManagementService.CheckForUpdates", "[]");
  ASSERT_TRUE(latest) << latest.error().What();
  EXPECT_TRUE(latest->contains("app_version")) << latest->dump();
}

}  // namespace
}  // namespace services
