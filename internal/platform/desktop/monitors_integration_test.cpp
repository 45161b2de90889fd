// Display listing and the identification overlay on the two-monitor Xvfb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "internal/platform/desktop/monitors.h"
#include "internal/platform/desktop/x11/settings.h"
#include "tests/x11/probe.h"
#include "tests/x11/xserver.h"

namespace platform::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const auto* const kXServer = x11test::RegisterXServer();

// Runs an identification on its own thread, as the display picker does.
std::future<base::Status> Identify(int index, std::chrono::milliseconds duration) {
  return std::async(std::launch::async, [=] { return IdentifyMonitorWindows(index, duration); });
}

TEST(ListMonitors, DescribesEachDisplayAndKeepsTheSelection) {
  x11::SetSelectedDisplay(1);
  EXPECT_THAT(ListMonitors(),
              ElementsAre(types::NewMonitor(0, 0, 0, 1280, 1024), types::NewMonitor(1, 1280, 0, 1280, 1024)));
  EXPECT_EQ(ListMonitors()[1].Desc, "Monitor 1 - 1280 x 1024");
  EXPECT_EQ(x11::SelectedDisplay(), 1);
}

TEST(IdentifyMonitorWindows, CoversTheDisplayWithAHalfTransparentWindowOnTop) {
  auto probe = x11test::Probe::Open();
  ASSERT_TRUE(probe);
  x11::SetSelectedDisplay(0);
  ::testing::internal::CaptureStdout();
  auto done = Identify(1, 1500ms);

  unsigned long overlay = 0;
  ASSERT_TRUE(x11test::WaitUntil([&] {
    auto found = probe->WindowsTitled("Display 2");
    if (!found.empty()) overlay = found.front();
    return overlay != 0 && probe->Viewable(overlay);
  }));
  EXPECT_EQ(probe->OuterBox(overlay), (x11test::Box{1280, 0, 1280, 1024}));
  EXPECT_TRUE(probe->OverrideRedirect(overlay));
  EXPECT_EQ(probe->Cardinal(overlay, "_NET_WM_WINDOW_OPACITY"), 0x80808080ul);  // alpha 128 of 255
  EXPECT_THAT(probe->ClassName(overlay), StartsWith("ScreenIdentifier_2_"));
  EXPECT_THAT(x11::RegisteredWindowClasses(), ElementsAre(probe->ClassName(overlay)));
  // A run meanwhile keeps its own display.
  EXPECT_EQ(x11::SelectedDisplay(), 0);

  // A close request leaves it where it is.
  probe->RequestClose(overlay);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(probe->Viewable(overlay));

  // It stays on top: another window raised over it is covered again.
  EXPECT_EQ(probe->TopOfStack(), overlay);
  auto cover = probe->PlantColour({1300, 10, 50, 50}, 0x123456);
  EXPECT_TRUE(x11test::WaitUntil([&] { return probe->TopOfStack() == overlay; }));

  auto status = done.get();
  EXPECT_TRUE(status) << status.error().What();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Identified monitor 1\n");
  EXPECT_TRUE(x11test::WaitUntil([&] { return !probe->Exists(overlay); }));
  EXPECT_TRUE(x11test::WaitUntil([&] { return x11::RegisteredWindowClasses().empty(); }));
  EXPECT_EQ(x11::SelectedDisplay(), 0);
  probe->Destroy(cover);
}

TEST(IdentifyMonitorWindows, TwoInARowRegisterTwoClasses) {
  auto probe = x11test::Probe::Open();
  ASSERT_TRUE(probe);
  std::vector<std::string> classes;
  for (int round = 0; round < 2; ++round) {
    ::testing::internal::CaptureStdout();
    auto done = Identify(0, 300ms);
    unsigned long overlay = 0;
    ASSERT_TRUE(x11test::WaitUntil([&] {
      auto found = probe->WindowsTitled("Display 1");
      if (!found.empty()) overlay = found.front();
      return overlay != 0 && !probe->ClassName(overlay).empty();
    }));
    classes.push_back(probe->ClassName(overlay));
    EXPECT_EQ(probe->OuterBox(overlay), (x11test::Box{0, 0, 1280, 1024}));
    EXPECT_TRUE(done.get());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Identified monitor 0\n");
    EXPECT_TRUE(x11test::WaitUntil([&] { return !probe->Exists(overlay); }));
  }
  EXPECT_NE(classes[0], classes[1]);
  EXPECT_TRUE(x11test::WaitUntil([&] { return x11::RegisteredWindowClasses().empty(); }));
}

TEST(IdentifyMonitorWindows, AnIndexOutsideTheDisplaysFailsAtOnce) {
  auto probe = x11test::Probe::Open();
  for (int index : {-1, 2}) {
    auto status = IdentifyMonitorWindows(index, 10s);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().What(), "invalid monitor index: " + std::to_string(index));
  }
  EXPECT_THAT(x11::RegisteredWindowClasses(), IsEmpty());
}

TEST(CreateOverlayWindows, AWindowThatCannotBeCreatedLeavesNoClass) {
  auto overlay = CreateOverlayWindows(0, 0, 0, 100, 1);
  ASSERT_FALSE(overlay);
  EXPECT_THAT(overlay.error().What(), StartsWith("failed to create window: BadValue"));
  EXPECT_THAT(x11::RegisteredWindowClasses(), IsEmpty());
}

TEST(CreateOverlayWindows, CreatesTheWindowAndKeepsItsClassUntilItIsGone) {
  auto overlay = CreateOverlayWindows(10, 20, 300, 200, 7);
  ASSERT_TRUE(overlay) << overlay.error().What();
  EXPECT_THAT(overlay->class_name, StartsWith("ScreenIdentifier_7_"));
  EXPECT_THAT(x11::RegisteredWindowClasses(), ElementsAre(overlay->class_name));
  auto probe = x11test::Probe::Open();
  EXPECT_TRUE(x11test::WaitUntil([&] { return probe->Viewable(overlay->window->id()); }));
  EXPECT_EQ(probe->OuterBox(overlay->window->id()), (x11test::Box{10, 20, 300, 200}));
  EXPECT_TRUE(overlay->window->Destroy());
  EXPECT_TRUE(x11::UnregisterWindowClass(overlay->class_name));
  EXPECT_FALSE(x11::UnregisterWindowClass(overlay->class_name));
}

}  // namespace
}  // namespace platform::desktop
