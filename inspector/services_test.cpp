#include "inspector/services.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "internal/utils/testing/recording_writer.h"

namespace inspector {
namespace {

TEST(ValidateConfig, ChecksInOrder) {
  base::testing::TempDir dir;
  const std::string adb = dir.path() + "/adb", tess = dir.path() + "/tesseract";
  std::ofstream(adb) << "";
  std::ofstream(tess) << "";
  const LaunchConfig good{adb, tess, "", "", "https://h", "domain", "client"};
  EXPECT_TRUE(validateConfig(good));  // empty tokens pass
  struct Case {
    std::function<void(LaunchConfig&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](LaunchConfig& c) { c.AdbPath.clear(); }, "adb-path is missing from the launch configuration"},
      {[](LaunchConfig& c) { c.TesseractPath.clear(); }, "tesseract_path is missing from the launch configuration"},
      {[](LaunchConfig& c) { c.BaseURL.clear(); }, "base-url is missing from the launch configuration"},
      {[](LaunchConfig& c) { c.CognitoDomain.clear(); }, "cognito-domain is missing from the launch configuration"},
      {[](LaunchConfig& c) { c.CognitoClientID.clear(); },
       "cognito-client-id is missing from the launch configuration"},
      // The required entries come before the program files.
      {[&](LaunchConfig& c) {
         c.CognitoClientID.clear();
         c.AdbPath = dir.path() + "/none";
       },
       "cognito-client-id is missing from the launch configuration"},
      {[&](LaunchConfig& c) { c.AdbPath = dir.path() + "/none"; }, "ADB program not found at " + dir.path() + "/none"},
      {[&](LaunchConfig& c) { c.TesseractPath = dir.path() + "/none"; },
       "OCR program not found at " + dir.path() + "/none"},
      {[&](LaunchConfig& c) { c.AdbPath = dir.path(); }, ""},  // a folder passes here
  };
  for (const auto& c : cases) {
    LaunchConfig config = good;
    c.change(config);
    auto st = validateConfig(config);
    EXPECT_EQ(st ? std::string() : st.error().What(), c.error);
  }
}

TEST(InitServices, RefusesBeforeCreatingAnything) {
  internal::utils::testing::RecordingWriter log;
  Services s;
  ServiceOptions options;
  options.logger = log.Logger();
  options.device_link_logger = log.Logger();
  auto none = InitServices(nullptr, s, options);
  EXPECT_FALSE(none);
  LaunchConfig bad;
  EXPECT_FALSE(InitServices(&bad, s, options));
  EXPECT_FALSE(s.scanner);
  EXPECT_FALSE(s.device_link);
}

}  // namespace
}  // namespace inspector
