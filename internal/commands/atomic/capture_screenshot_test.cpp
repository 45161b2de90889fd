#include "internal/commands/atomic/capture_screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/atomic/testing/run_context.h"
#include "internal/commands/atomic/testing/vision.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;
using testing::Number;
using testing::Raw;
using testing::RunContext;

std::shared_ptr<CaptureImageCommand> Build(std::vector<core::RawProperty> properties = {}) {
  auto cmd =
      NewCaptureImageCommand("s1", "Shot", Raw(std::move(properties)), "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return *cmd;
}

TEST(CaptureScreenshotTest, StoresTheCaptureUntilCleanup) {
  RunContext run;
  const types::Bytes png = testing::EncodePNG(cv::Mat(8, 12, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  run.device->capture_screen = [&](const base::Context&) -> base::Result<types::Bytes> { return png; };
  // Whatever the document gives is parsed and not used.
  auto cmd = Build({Number("quality", 90)});
  EXPECT_EQ(cmd->Type(), "capture_screenshot");
  EXPECT_EQ(cmd->String(), "CaptureImageCommand: Shot (s1)");
  EXPECT_EQ(cmd->ParsedProperties().count("quality"), 1u);

  ASSERT_TRUE(cmd->Validate(run.ctx));
  auto result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Success) << result.Error->What();
  auto stored = run.store->Get("s1", "image");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Type, 5);
  ASSERT_TRUE(stored->Value.IsBytes());
  EXPECT_EQ(*stored->Value.AsBytes(), png);

  ASSERT_TRUE(cmd->Cleanup(run.ctx));
  EXPECT_FALSE(run.store->Get("s1", "image"));
  // Nothing left to delete is no failure.
  EXPECT_TRUE(cmd->Cleanup(run.ctx));
  EXPECT_THAT(
      run.Lines(),
      ElementsAre("DEBUG [Shot] Validating capture image command", "DEBUG [Shot] Initializing image utils",
                  "INFO [Shot] Capturing screen image", "INFO [Shot] Successfully captured and processed screen image",
                  "DEBUG [Shot] Cleaning up stored image data", "DEBUG [Shot] Cleaning up stored image data"));
}

TEST(CaptureScreenshotTest, Failures) {
  RunContext failing;
  failing.device->capture_screen = [](const base::Context&) -> base::Result<types::Bytes> {
    return base::Fail("device offline");
  };
  auto result = Build()->Execute(failing.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to capture image: device offline");
  EXPECT_EQ(failing.Lines().back(), "ERROR [Shot] Screen capture failed: device offline");

  RunContext garbage;
  garbage.device->capture_screen = [](const base::Context&) -> base::Result<types::Bytes> {
    return types::Bytes("not a png");
  };
  result = Build()->Execute(garbage.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_THAT(result.Error->What(), ::testing::StartsWith("failed to convert image to matrix: "));
  EXPECT_FALSE(garbage.store->Get("s1", "image"));

  RunContext empty;
  result = Build()->Execute(empty.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "failed to convert image to matrix: empty bytes provided");
}

}  // namespace
}  // namespace atomic
