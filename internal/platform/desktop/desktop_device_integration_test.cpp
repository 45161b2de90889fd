// The desktop device on a private two-monitor Xvfb, its events checked by
// the test program's log and by a probe of our own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/testing/stop_after.h"
#include "internal/platform/desktop/desktop_device.h"
#include "internal/platform/desktop/desktop_test_util.h"
#include "internal/platform/desktop/key_table.h"
#include "internal/platform/desktop/x11/settings.h"
#include "tests/x11/xserver.h"

namespace platform::desktop {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;
using testing::Recorder;

// Initialised at namespace scope, so the registration happens during static initialisation and not
// from inside a test.
const auto* const kXServer = x11test::RegisterXServer();

// The defaulted comparison lets points be used in EXPECT_EQ and the container matchers.
struct Point {
  int x;
  int y;
  friend bool operator==(const Point&, const Point&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a point as (x,y) in failures
// instead of its raw bytes.
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }

// The pointer's moves between the press and the release of the left button.
struct Drag {
  std::optional<Point> press;
  std::optional<Point> release;
  std::vector<Point> moves;
};

// Returns the last left-button drag in the log: a new press discards what was gathered before, so
// a test may swipe twice into one log. Moves before the press or after the release are ignored,
// which leaves out the swipe's first move to its start point. From "press 1 5 5", "motion 8 9",
// "release 1 8 9" it reads press (5,5), one move (8,9) and release (8,9).
Drag ReadDrag(const std::string& log) {
  Drag drag;
  for (const auto& line : x11test::ReadLog(log)) {
    int b = 0, x = 0, y = 0;
    // The count of three tells a full match from a line of another kind; b is then checked so that
    // other buttons do not start a drag.
    if (std::sscanf(line.c_str(), "press %d %d %d", &b, &x, &y) == 3 && b == 1) {
      drag = Drag{Point{x, y}, std::nullopt, {}};
    } else if (std::sscanf(line.c_str(), "release %d %d %d", &b, &x, &y) == 3 && b == 1 && drag.press) {
      drag.release = Point{x, y};
    } else if (std::sscanf(line.c_str(), "motion %d %d", &x, &y) == 2 && drag.press && !drag.release) {
      drag.moves.push_back(Point{x, y});
    }
  }
  return drag;
}

class DesktopDeviceTest : public ::testing::Test {
 protected:
  // Gives each test a device of its own instead of the process-wide one, so a test that ends while
  // holding it does not block the next.
  void SetUp() override {
    device_ = std::make_unique<DesktopDevice>(std::make_unique<LinuxPlatform>(testing::QuickTimings()));
    // Must follow the construction, which sets the shared pauses to their defaults. No pause after
    // pointer actions keeps a swipe's timing down to its own step waits.
    device_->SetDelays(0, kDefaultKeySleepMs);
    probe_ = x11test::Probe::Open();
    ASSERT_TRUE(probe_);
  }

  // Called by the tests that check logged events; the others do without the extra window.
  void StartRecorder() {
    recorder_ = Recorder::Start(testing::UniqueName("recorder"));
    ASSERT_TRUE(recorder_);
  }

  std::unique_ptr<DesktopDevice> device_;
  std::unique_ptr<x11test::Probe> probe_;
  std::unique_ptr<Recorder> recorder_;
  base::Context ctx_;
};

TEST_F(DesktopDeviceTest, OneRunHoldsTheDeviceAtATime) {
  ASSERT_TRUE(device_->Acquire());
  auto second = device_->Acquire();
  ASSERT_FALSE(second);
  // The same fixed value comes back for this kind of failure, so callers can compare errors
  // instead of texts.
  EXPECT_EQ(second.error(), ErrDeviceInUse());
  EXPECT_EQ(second.error().What(), "desktop device is already in use by another macro");
  device_->Release();
  EXPECT_TRUE(device_->Acquire());
  device_->Release();
  device_->Release();  // releasing a free device is harmless
}

TEST_F(DesktopDeviceTest, AFreeDeviceActsOnNothing) {
  // Parks the pointer away from the tap's target, so that finding it still at 5 shows that the
  // refused tap moved nothing.
  probe_->WarpPointer(5, 5);
  auto tapped = device_->Tap(ctx_, 300, 300);
  ASSERT_FALSE(tapped);
  EXPECT_EQ(tapped.error().What(), "device must be acquired before use");
  EXPECT_EQ(probe_->Pointer().x, 5);
  EXPECT_EQ(device_->InputText(ctx_, "x").error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->PressKey(ctx_, 13).error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->CaptureScreen(ctx_).error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->Swipe(ctx_, 0, 0, 1, 1, 0).error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->GetAppState(ctx_, "/bin/true").error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->ActivateApp(ctx_, "/bin/true").error(), ErrDeviceNotAcquired());
  EXPECT_EQ(device_->TerminateApp(ctx_, "/bin/true").error(), ErrDeviceNotAcquired());
  // These three need no acquisition.
  EXPECT_EQ(device_->GetType(), "desktop");
  EXPECT_TRUE(device_->IsConnected());
  EXPECT_TRUE(device_->Disconnect(ctx_));
}

// The first display is 1280 pixels wide, so x = 1700 lies on the second one, although the first is
// selected.
TEST_F(DesktopDeviceTest, TapClicksAtTheVirtualDesktopPoint) {
  StartRecorder();
  ASSERT_TRUE(device_->Acquire());
  device_->SetMonitorIndex(0);  // the point is not offset by the selected display
  ASSERT_TRUE(device_->Tap(ctx_, 1700, 333));
  // Events reach the log some time after Tap returns. Waiting for the release is enough, because
  // the press was sent before it.
  EXPECT_TRUE(testing::WaitForLogLine(recorder_->log(), "release 1 1700 333"));
  EXPECT_THAT(x11test::ReadLog(recorder_->log()), Contains("press 1 1700 333"));
}

TEST_F(DesktopDeviceTest, ASwipeOfFiveHundredPixelsTakesTenStepsAndOneJustOverTakesTwenty) {
  StartRecorder();
  ASSERT_TRUE(device_->Acquire());
  probe_->WarpPointer(10, 10);

  // 300 x 400: exactly 500 pixels.
  ASSERT_TRUE(device_->Swipe(ctx_, 1300, 100, 1600, 500, 0));
  ASSERT_TRUE(testing::WaitForLogLine(recorder_->log(), "release 1 1600 500"));
  Drag ten = ReadDrag(recorder_->log());
  EXPECT_EQ(ten.press, (Point{1300, 100}));
  // A tenth of the way is 30 across and 40 down, so the moves run from (1330,140) to (1600,500),
  // the end point included.
  std::vector<Point> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back({1300 + 30 * i, 100 + 40 * i});
  EXPECT_THAT(ten.moves, ElementsAreArray(expected));

  // 500 x -30: 500.9 pixels; every odd step's y lands on a half, taken away from zero.
  ASSERT_TRUE(device_->Swipe(ctx_, 1400, 560, 1900, 530, 0));
  ASSERT_TRUE(testing::WaitForLogLine(recorder_->log(), "release 1 1900 530"));
  Drag twenty = ReadDrag(recorder_->log());
  EXPECT_EQ(twenty.press, (Point{1400, 560}));
  expected.clear();
  // Each step is 1.5 pixels up. Step 1 gives -1.5, rounded to -2, so y is 558, and (3 + 1) / 2 is
  // 2. Step 2 gives exactly -3, so y is 557, and 7 / 2 in whole numbers is 3.
  for (int i = 1; i <= 20; ++i) expected.push_back({1400 + 25 * i, 560 - (3 * i + 1) / 2});
  EXPECT_THAT(twenty.moves, ElementsAreArray(expected));
  EXPECT_FALSE(probe_->Pointer().left_down);
}

TEST_F(DesktopDeviceTest, ACancelledSwipeReleasesTheButton) {
  StartRecorder();
  ASSERT_TRUE(device_->Acquire());
  // A derived context, so cancelling it leaves the fixture's own context usable.
  base::Context ctx = ctx_.WithCancel();
  // 10 steps of 100 ms: the cancel lands after the second or third.
  base::testing::StopAfter(ctx, std::chrono::milliseconds(250));
  auto swiped = device_->Swipe(ctx, 1300, 100, 1600, 500, 1000);
  ASSERT_FALSE(swiped);
  EXPECT_EQ(swiped.error().What(), "context canceled");
  // Asks the X server for the button's state directly, independent of what the recorder has logged
  // so far.
  EXPECT_FALSE(probe_->Pointer().left_down);
  ASSERT_TRUE(testing::WaitForLogLine(recorder_->log(), "release 1 "));
  // Read before the second swipe below, whose press would replace this drag.
  Drag drag = ReadDrag(recorder_->log());
  // The number of moves depends on the machine's timing, so the check asks for a swipe that had
  // begun and was cut short.
  EXPECT_GE(drag.moves.size(), 1u);
  EXPECT_LT(drag.moves.size(), 10u);

  // An ended context still presses at the start and releases there.
  ASSERT_FALSE(device_->Swipe(ctx, 1310, 110, 1600, 500, 0));
  EXPECT_TRUE(testing::WaitForLogLine(recorder_->log(), "release 1 1310 110"));
  EXPECT_FALSE(probe_->Pointer().left_down);
}

// Codes 65, 48, 13 and 112 stand for A, 0, Return and F1. F1 goes last, so once its line is in the
// log the earlier keys are there as well.
TEST_F(DesktopDeviceTest, PressKeyTapsTheKeysOfTheTable) {
  StartRecorder();
  ASSERT_TRUE(device_->Acquire());
  ASSERT_TRUE(device_->PressKey(ctx_, 65));
  ASSERT_TRUE(device_->PressKey(ctx_, 48));
  ASSERT_TRUE(device_->PressKey(ctx_, 13));
  ASSERT_TRUE(device_->PressKey(ctx_, 112));
  ASSERT_TRUE(testing::WaitForLogLine(recorder_->log(), "key F1 "));
  auto log = x11test::ReadLog(recorder_->log());
  EXPECT_THAT(log, Contains("key A 1"));  // Shift held
  EXPECT_THAT(log, Contains("key 0 0"));
  EXPECT_THAT(log, Contains("key Return 0"));
  // Return and F1 were logged as keys but add nothing to the typed text.
  EXPECT_EQ(x11test::TypedText(recorder_->log()), "A0");
}

TEST_F(DesktopDeviceTest, KeyCodesOutsideTheTableFailWithTheConversionErrorEvenWhenCancelled) {
  ASSERT_TRUE(device_->Acquire());
  base::Context cancelled = ctx_.WithCancel();
  cancelled.Cancel();
  for (int64_t code : {97, 999}) {
    // Both contexts must give the same message, which fixes the order of checks in PressKey: the
    // key table first, the context second.
    for (const auto& ctx : {ctx_, cancelled}) {
      auto pressed = device_->PressKey(ctx, code);
      ASSERT_FALSE(pressed);
      EXPECT_EQ(pressed.error().What(), "key conversion error: unsupported key code: " + std::to_string(code));
      ASSERT_NE(pressed.error().Cause(), nullptr);
      // The cause carries the text without the "key conversion error: " prefix.
      EXPECT_EQ(pressed.error().Cause()->What(), "unsupported key code: " + std::to_string(code));
    }
  }
  // Code 13 is in the table, so this call gets past the lookup and fails on the context.
  EXPECT_EQ(device_->PressKey(cancelled, 13).error().What(), "context canceled");
}

TEST_F(DesktopDeviceTest, InputTextTypesCharactersTheLayoutHasAndLacks) {
  StartRecorder();
  ASSERT_TRUE(device_->Acquire());
  // The spare codes are rebound after each pause: a recorder slowed down
  // by a loaded machine must have read them by then.
  device_->SetDelays(0, 250);
  // Mixes plain, shifted and quote characters with é and €, so that keys of the layout and rebound
  // ones alternate within one string.
  const std::string mixed = "Hé llo€A;$ 'q\"x";
  ASSERT_TRUE(device_->InputText(ctx_, mixed));
  EXPECT_TRUE(x11test::WaitUntil([&] { return x11test::TypedText(recorder_->log()) == mixed; }))
      << x11test::TypedText(recorder_->log());

  // 26 distinct characters missing from a US layout, more than the spare key
  // codes, some repeated across the batches.
  const std::string foreign = "äöüßéèêëàâîïôûçñ€£¥§ÆØÅœŁŽ-äöüßŽ";
  ASSERT_TRUE(device_->InputText(ctx_, foreign));
  // The log keeps the first text, so the expected value is both strings joined.
  EXPECT_TRUE(x11test::WaitUntil([&] { return x11test::TypedText(recorder_->log()) == mixed + foreign; }))
      << x11test::TypedText(recorder_->log());
}

// Tap and CaptureScreen are checked here too. The device is acquired first; otherwise the
// acquisition error would come back before the context was looked at.
TEST_F(DesktopDeviceTest, InputTextOnAnEndedContextTypesNothing) {
  ASSERT_TRUE(device_->Acquire());
  base::Context cancelled = ctx_.WithCancel();
  cancelled.Cancel();
  EXPECT_EQ(device_->InputText(cancelled, "x").error().What(), "context canceled");
  EXPECT_EQ(device_->Tap(cancelled, 1, 1).error().What(), "context canceled");
  EXPECT_EQ(device_->CaptureScreen(cancelled).error().What(), "context canceled");
  // Empty text on a live context is a success, not an error.
  EXPECT_TRUE(device_->InputText(ctx_, ""));
}

// cv::Mat addresses by row and then column, so y goes first.
cv::Vec4b PixelAt(const cv::Mat& image, int x, int y) { return image.at<cv::Vec4b>(y, x); }

TEST_F(DesktopDeviceTest, CaptureTakesThePrimaryDisplayOrTheWholeDesktop) {
  ASSERT_TRUE(device_->Acquire());
  // Colours are given as 0xRRGGBB, while decoded pixels are in BGRA order: red 0xFF0000 is read
  // back as {0, 0, 255, 255}. The points sampled below lie inside the squares, such as (110,210)
  // in the one that starts at (100,200).
  auto red = probe_->PlantColour({100, 200, 20, 20}, 0xFF0000);
  auto green = probe_->PlantColour({1400, 300, 20, 20}, 0x00FF00);
  auto blue = probe_->PlantColour({1270, 0, 20, 20}, 0x0000FF);  // across the two displays

  struct Case {
    int index;
    int width;
  };
  // Index 0 captures the first display, 1280 wide, and index 1 the whole desktop, 2560 wide.
  for (Case c : {Case{0, 1280}, Case{1, 2560}}) {
    device_->SetMonitorIndex(c.index);
    auto png = device_->CaptureScreen(ctx_);
    ASSERT_TRUE(png) << png.error().What();
    // The Mat only borrows the PNG bytes as one row. IMREAD_UNCHANGED keeps the alpha channel,
    // which the default mode would drop.
    cv::Mat image = cv::imdecode(cv::Mat(1, static_cast<int>(png->size()), CV_8UC1, png->data()), cv::IMREAD_UNCHANGED);
    // Must hold before PixelAt is used, as it reads four bytes per pixel.
    ASSERT_EQ(image.type(), CV_8UC4) << c.index;
    EXPECT_EQ(image.cols, c.width);
    EXPECT_EQ(image.rows, 1024);
    EXPECT_EQ(PixelAt(image, 110, 210), (cv::Vec4b{0, 0, 255, 255})) << c.index;  // BGRA
    EXPECT_EQ(PixelAt(image, 1275, 5), (cv::Vec4b{255, 0, 0, 255})) << c.index;
    // These points lie right of x = 1280 and so exist in the wide image alone. (1285,5) is the
    // other half of the blue square whose left part was checked at 1275.
    if (c.width == 2560) {
      EXPECT_EQ(PixelAt(image, 1410, 310), (cv::Vec4b{0, 255, 0, 255}));
      EXPECT_EQ(PixelAt(image, 1285, 5), (cv::Vec4b{255, 0, 0, 255}));
    }
  }
  device_->SetMonitorIndex(-1);  // recorded, but the selection stays
  EXPECT_EQ(device_->MonitorIndex(), -1);
  EXPECT_EQ(x11::SelectedDisplay(), 1);
  for (auto w : {red, green, blue}) probe_->Destroy(w);
}

// Needs to be the first use of GetDesktopDevice in the process. The fixture's tests leave the
// shared mouse pause at 0, and it is the construction on that first call that brings back 100 and
// 50.
TEST(GetDesktopDevice, IsOneDeviceWithTheDefaultPauses) {
  DesktopDevice* device = GetDesktopDevice();
  EXPECT_EQ(device, GetDesktopDevice());
  EXPECT_EQ(device->MonitorIndex(), -1);
  EXPECT_EQ(x11::MousePause(), kDefaultMouseSleepMs);
  EXPECT_EQ(x11::KeyPause(), kDefaultKeySleepMs);
  // Pins the actual numbers, so that changing the constants does not go unnoticed.
  EXPECT_EQ(x11::MousePause(), 100);
  EXPECT_EQ(x11::KeyPause(), 50);
}

}  // namespace
}  // namespace platform::desktop
