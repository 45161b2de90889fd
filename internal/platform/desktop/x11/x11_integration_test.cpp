// The X layer against a private Xvfb: displays, error handling without
// exits, and the window functions with and without a window manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/process.h"
#include "internal/platform/desktop/x11/capture.h"
#include "internal/platform/desktop/x11/displays.h"
#include "internal/platform/desktop/x11/pointer.h"
#include "internal/platform/desktop/x11/windows.h"
#include "tests/x11/probe.h"
#include "tests/x11/programs.h"
#include "tests/x11/xserver.h"

// Last: Xlib's macros would rewrite the names above.
#include <X11/Xlib.h>
#undef Status

namespace platform::desktop::x11 {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const auto* const kXServer = x11test::RegisterXServer();

// Points DISPLAY at another server for one test, and back.
class OtherDisplay {
 public:
  explicit OtherDisplay(const std::string& display) : saved_(std::getenv("DISPLAY")) {
    ::setenv("DISPLAY", display.c_str(), 1);
  }
  ~OtherDisplay() { ::setenv("DISPLAY", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

std::optional<WindowId> FindTitled(const std::string& title) {
  auto windows = TopLevelWindows();
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.title == title) return w.id;
  }
  return std::nullopt;
}

TEST(Displays, AreTheTwoMonitorsInServerOrderWithThePrimaryFirst) {
  auto displays = Displays();
  ASSERT_TRUE(displays) << displays.error().What();
  ASSERT_EQ(displays->size(), 2u);
  EXPECT_EQ((*displays)[0].bounds, (Rect{0, 0, 1280, 1024}));
  EXPECT_TRUE((*displays)[0].primary);
  EXPECT_EQ((*displays)[1].bounds, (Rect{1280, 0, 1280, 1024}));
  EXPECT_FALSE((*displays)[1].primary);
  EXPECT_EQ(VirtualDesktop(*displays), (Rect{0, 0, 2560, 1024}));
  EXPECT_EQ(DisplayCount(), 2);
  EXPECT_FALSE(DisplayBounds(2));
}

TEST(Errors, AFailedRequestIsAnErrorNotAnExit) {
  auto maximized = WindowMaximized(0x7ffffff0);
  ASSERT_FALSE(maximized);
  EXPECT_THAT(maximized.error().What(), StartsWith("BadWindow"));
  EXPECT_FALSE(ActivateWindow(0x7ffffff0));
  EXPECT_EQ(CaptureRect(Rect{2000, 900, 1000, 1000}).error().What(), "Capture image not found.");
  EXPECT_TRUE(Displays());  // the connection is still good
}

int g_foreign_errors = 0;
int CountForeignError(Display*, XErrorEvent*) {
  ++g_foreign_errors;
  return 0;
}

TEST(Errors, AnotherPartsHandlerKeepsItsOwnErrorsAndOursStillTrapped) {
  Display* foreign = XOpenDisplay(nullptr);
  ASSERT_NE(foreign, nullptr);
  XSetErrorHandler(CountForeignError);  // as a toolkit opening its own display does

  auto maximized = WindowMaximized(0x7ffffff0);
  ASSERT_FALSE(maximized);
  EXPECT_THAT(maximized.error().What(), StartsWith("BadWindow"));
  EXPECT_EQ(g_foreign_errors, 0);

  XWindowAttributes attr;
  XGetWindowAttributes(foreign, 0x7ffffff0, &attr);
  XSync(foreign, False);
  EXPECT_EQ(g_foreign_errors, 1);
  XCloseDisplay(foreign);
}

TEST(Errors, ALostServerIsAnErrorAndTheNextServerIsReachedAfresh) {
  auto other = x11test::XServer::Start({.two_monitors = false, .window_manager = false});
  ASSERT_TRUE(other) << other.error().What();
  {
    OtherDisplay use((*other)->display());
    auto before = Displays();
    ASSERT_TRUE(before) << before.error().What();
    EXPECT_EQ(before->front().bounds, (Rect{0, 0, 2560, 1024}));  // no monitors set: the root
    (*other)->Kill();
    auto moved = MovePointer(10, 10);
    ASSERT_FALSE(moved);
    EXPECT_THAT(moved.error().What(), HasSubstr((*other)->display()));
    EXPECT_FALSE(Displays());
  }
  EXPECT_TRUE(Displays());
}

TEST(Windows, WithoutAWindowManagerTheRootsChildrenArePlacedDirectly) {
  auto other = x11test::XServer::Start({.two_monitors = false, .window_manager = false});
  ASSERT_TRUE(other) << other.error().What();
  OtherDisplay use((*other)->display());
  base::Command program(x11test::TestWindowPath(), {"--title", "bare window"});
  program.SetEnv("DISPLAY", (*other)->display());
  ASSERT_TRUE(program.Start());

  std::optional<WindowId> window;
  ASSERT_TRUE(x11test::WaitUntil([&] { return (window = FindTitled("bare window")).has_value(); }));
  ASSERT_TRUE(PlaceWindow(*window, Rect{100, 50, 640, 480}));
  auto frame = WindowFrame(*window);
  ASSERT_TRUE(frame) << frame.error().What();
  EXPECT_EQ(frame->left, 100);
  EXPECT_EQ(frame->top, 50);
  EXPECT_EQ(frame->right, 740);
  EXPECT_EQ(frame->bottom, 530);
  EXPECT_EQ(WindowMaximized(*window).value_or(true), false);
  EXPECT_TRUE(ActivateWindow(*window));
  EXPECT_FALSE(MaximizeWindow(*window));  // nobody to do it
}

TEST(Windows, UnderTheWindowManagerTheFramePlacementCountsTheDecorations) {
  std::string title = "framed window " + std::to_string(::getpid());
  base::Command program(x11test::TestWindowPath(), {"--title", title});
  ASSERT_TRUE(program.Start());
  std::optional<WindowId> window;
  ASSERT_TRUE(x11test::WaitUntil([&] { return (window = FindTitled(title)).has_value(); }));

  ASSERT_TRUE(PlaceWindow(*window, Rect{1300, 20, 800, 600}));
  auto probe = x11test::Probe::Open();
  ASSERT_TRUE(probe);
  EXPECT_TRUE(x11test::WaitUntil([&] { return probe->OuterBox(*window) == x11test::Box{1300, 20, 800, 600}; }))
      << probe->OuterBox(*window).x << "," << probe->OuterBox(*window).y << " " << probe->OuterBox(*window).width << "x"
      << probe->OuterBox(*window).height;
  // The window manager resizes the frame and the client one after the other.
  FrameRect frame;
  EXPECT_TRUE(x11test::WaitUntil([&] {
    frame = WindowFrame(*window).value_or(FrameRect{});
    return frame.right == 2100 && frame.bottom == 620;
  })) << frame.right
      << "," << frame.bottom;
  EXPECT_EQ(frame.left, 1300);
  EXPECT_EQ(frame.top, 20);

  ASSERT_TRUE(MaximizeWindow(*window));
  EXPECT_TRUE(x11test::WaitUntil([&] { return WindowMaximized(*window).value_or(false); }));
  EXPECT_TRUE(x11test::WaitUntil([&] { return probe->OuterBox(*window) == x11test::Box{1280, 0, 1280, 1024}; }));
  ASSERT_TRUE(RestoreWindow(*window));
  EXPECT_TRUE(x11test::WaitUntil([&] { return !WindowMaximized(*window).value_or(true); }));
}

TEST(Windows, TitlesAreReadAsATitleBufferOf256UnitsHoldsThem) {
  // 250 letters, then characters of two UTF-16 units each.
  std::string title = std::string(250, 'a') + "😀😀😀😀";
  base::Command program(x11test::TestWindowPath(), {"--title", title});
  ASSERT_TRUE(program.Start());
  std::optional<WindowId> window;
  EXPECT_TRUE(x11test::WaitUntil([&] { return (window = FindTitled(std::string(250, 'a') + "😀😀")).has_value(); }));
}

TEST(Dpi, IsXftDpiOrNinetySix) {
  auto probe = x11test::Probe::Open();
  ASSERT_TRUE(probe);
  EXPECT_EQ(ScreenDpi().value_or(-1), 96);
  probe->SetXftDpi(144);
  EXPECT_EQ(ScreenDpi().value_or(-1), 144);
  probe->SetXftDpi(0);
  EXPECT_EQ(ScreenDpi().value_or(-1), 0);
  probe->SetXftDpi(std::nullopt);
  EXPECT_EQ(ScreenDpi().value_or(-1), 96);
}

}  // namespace
}  // namespace platform::desktop::x11
