#include "services/helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "base/testing/wait_until.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "pkg/launchtoken/token.h"

namespace services {
namespace {

using base::testing::ReadFile;
using base::testing::TempDir;
using base::testing::WaitUntil;
using base::testing::WriteFile;
using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

struct HelpersTest : ::testing::Test {
  TempDir dir;
  RecordingWriter log;
  RecordingUi ui;
  std::string bin = dir.path() + "/bin";
  std::string work = dir.path() + "/work";
  std::optional<ClientSnapshot> client = ClientSnapshot{"https", "api.example.test", "AT-SECRET", "RT-SECRET"};
  base::Result<std::string> adb = std::string("/tools/adb");

  std::unique_ptr<Helpers> Make() {
    HelpersOptions o;
    o.logger = log.Logger();
    o.client = [this] { return client; };
    o.cognito_domain = "auth.example.test";
    o.cognito_client_id = "client-1";
    o.adb_path = [this] { return adb; };
    o.tesseract_path = [] { return base::Result<std::string>(std::string("/tools/tesseract")); };
    o.program_dir = bin;
    o.updater_dir = [this] { return base::Result<std::string>(dir.path() + "/updates"); };
    auto h = std::make_unique<Helpers>(std::move(o));
    h->SetContext(&ui);
    return h;
  }

  void SetUp() override {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(dir.path() + "/updates");
  }
};

TEST_F(HelpersTest, RunInspectorHandsTheTokenOverStandardInput) {
  const std::string out = dir.path() + "/out";
  // Records its arguments, its folder, its command line as the system shows
  // it, and what arrives on its standard input.
  WriteFile(bin + "/Scoutlet",
            fmt::format("#!/bin/sh\nprintf '%s|' \"$@\" > {0}.args\npwd > {0}.dir\n"
                        "tr '\\0' ' ' < /proc/$$/cmdline > {0}.cmdline\ncat > {0}.tmp && mv {0}.tmp {0}\n",
                        out),
            0755);
  auto helpers = Make();
  std::error_code ec;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  auto started = helpers->RunInspector();
  std::filesystem::current_path(before, ec);
  ASSERT_TRUE(started) << started.error().What();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(ReadFile(out + ".args"), "--config-token|-|");
  EXPECT_EQ(ReadFile(out + ".dir"), work + "\n");
  const std::string token = ReadFile(out);
  EXPECT_EQ(ReadFile(out + ".cmdline").find(token), std::string::npos);
  auto config = launchtoken::OpenLaunchConfig(token, launchtoken::BuildKey());
  ASSERT_TRUE(config) << config.error().What();
  EXPECT_EQ(*config, (launchtoken::LaunchConfig{"/tools/adb", "/tools/tesseract", "AT-SECRET", "RT-SECRET",
                                                "https://api.example.test", "auth.example.test", "client-1"}));
  const int pid = helpers->LastInspectorPid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(fmt::format("/proc/{}", pid)); }));  // reaped
  const std::string all = log.All();
  EXPECT_EQ(all.find("AT-SECRET"), std::string::npos);
  EXPECT_EQ(all.find("RT-SECRET"), std::string::npos);
  EXPECT_EQ(all.find(token), std::string::npos);
  EXPECT_TRUE(log.Has("Scoutlet started successfully"));
}

TEST_F(HelpersTest, RunInspectorFailures) {
  client.reset();
  auto helpers = Make();
  auto no_client = helpers->RunInspector();
  ASSERT_FALSE(no_client);
  EXPECT_EQ(no_client.error().What(), "API client is not initialized");

  client = ClientSnapshot{"https", "api.example.test", "", ""};
  auto missing = helpers->RunInspector();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "Scoutlet not found at: " + bin + "/Scoutlet");

  // Without tools and signed out, the inspector still starts (it then refuses the configuration).
  const std::string out = dir.path() + "/out";
  WriteFile(bin + "/Scoutlet", fmt::format("#!/bin/sh\ncat > {0}.tmp && mv {0}.tmp {0}\n", out), 0755);
  adb = base::Fail("ADB executable not found: gone");
  ASSERT_TRUE(helpers->RunInspector());
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  auto config = launchtoken::OpenLaunchConfig(ReadFile(out), launchtoken::BuildKey());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->AdbPath, "");
  EXPECT_EQ(config->AccessToken, "");
  EXPECT_TRUE(log.Has("Failed to get the Adb path"));
}

TEST_F(HelpersTest, SelectImage) {
  auto helpers = Make();
  const std::string image = dir.path() + "/a.png";
  WriteFile(image, "abc");
  ui.AnswerFile(image);
  auto picked = helpers->SelectImage();
  ASSERT_TRUE(picked) << picked.error().What();
  EXPECT_EQ(ToJson(*picked).dump(), fmt::format(R"({{"Filename":"{}","Base64Image":"YWJj"}})", image));
  EXPECT_TRUE(helpers->WasSelected(image));
  EXPECT_FALSE(helpers->WasSelected(dir.path() + "/other.png"));
  const auto dialog = ui.FileDialogs().back();
  EXPECT_EQ(dialog.title, "Select Image");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].display_name, "Image Files");
  EXPECT_EQ(dialog.filters[0].pattern, "*.jpg;*.jpeg;*.png;*.webp");

  ui.AnswerFile(std::string());  // cancelled: nothing to read
  EXPECT_FALSE(helpers->SelectImage());
  ui.AnswerFile(base::Fail("dialog failed"));
  auto failed = helpers->SelectImage();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "dialog failed");
}

TEST_F(HelpersTest, ImageDirectory) {
  base::testing::ScopedEnv home("HOME", dir.path());
  EXPECT_EQ(getImageDirectory(), dir.path());
  std::filesystem::create_directories(dir.path() + "/Downloads");
  EXPECT_EQ(getImageDirectory(), dir.path() + "/Downloads");
}

TEST_F(HelpersTest, CheckUpdaterVersion) {
  auto helpers = Make();
  EXPECT_EQ(*helpers->CheckUpdaterVersion(), "");
  const std::string updater = dir.path() + "/updates/updater";
  WriteFile(updater, "#!/bin/sh\necho '  v1.4.2 '\n", 0755);
  EXPECT_EQ(*helpers->CheckUpdaterVersion(), "v1.4.2");
  WriteFile(updater, "#!/bin/sh\nexit 1\n", 0755);
  auto failed = helpers->CheckUpdaterVersion();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "error running updater to get version: exit status 1");
}

}  // namespace
}  // namespace services
