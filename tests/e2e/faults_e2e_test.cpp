// Faults of one device or of the asset server, each beside a healthy run on
// another emulator that must not notice (but for the test that holds every
// run's set-up): every run ends as stated, and
// afterwards the process holds no more threads, child processes or
// descriptors than after warm-up.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/vision.h"
#include "pkg/macro/device_manager.h"
#include "tests/e2e/census.h"
#include "tests/e2e/documents.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"
#include "tests/fakes/http_server.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A run on its own emulator that taps ten times, pausing between taps, so
// that it is going on while the fault happens.
class Bystander {
 public:
  Bystander() : run_(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {})) {
    EXPECT_TRUE(run_.Start(Document({
        CreateNumber("n", "n", 0),
        Label("loop"),
        Click("tap", 9, 9),
        Wait("pause", 30),
        AddOne("inc", "n"),
        JumpIf("again", Variable("leftOperand", "n"), "<", kTaps, "loop"),
    })));
    EXPECT_TRUE(run_.WaitRunning(1));
  }
  // Ends "stopped" with all its taps.
  void ExpectUndisturbed() {
    ASSERT_TRUE(run_.WaitEnd("stopped"));
    EXPECT_EQ(run_.LastError(), std::nullopt) << run_.LastError()->What();
    EXPECT_EQ(run_.Inputs(), std::vector<std::string>(kTaps, "input tap 9 9"));
  }

 private:
  static constexpr int kTaps = 10;
  EmulatorRun run_;
};

class FaultE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    WarmUp();
    baseline_ = TakeCensus();
  }
  // Called at the end of each test, once its runs and fakes are gone. The
  // worker that open_app abandons may outlive its run by design: no test
  // here uses open_app. The ADB server detaches from the adb program that
  // started it, so it is no child of ours either way.
  void ExpectBackToBaseline() {
    ASSERT_TRUE(macro::GetEmulatorDeviceManager().WaitForRuns(60s));
    EXPECT_TRUE(BackTo(baseline_, 10s));
  }

  Census baseline_;
};

TEST_F(FaultE2ETest, AnEmulatorThatDropsItsLinkMidCommandEndsItsRunInError) {
  {
    Bystander bystander;
    EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
    run.emulator->SetHang(true);
    ASSERT_TRUE(run.Start(Document({Click("a", 1, 1), Click("b", 2, 2)})));
    ASSERT_TRUE(run.emulator->WaitForCommands(1, 60s));
    run.emulator->Drop();

    // An "exec:" stream has no exit status: the interrupted tap gets what
    // arrived before the link went (nothing) and passes; the next command
    // finds the device gone and fails the run.
    ASSERT_TRUE(run.WaitEnd("error"));
    EXPECT_THAT(run.Inputs(), ElementsAre("input tap 1 1"));
    auto last = run.LastError();
    ASSERT_TRUE(last);
    EXPECT_THAT(last->What(),
                HasSubstr("command execution failed for b: [Tap] ❌ Click failed at coordinates (2,2): "));
    EXPECT_THAT(run.watch->Messages("INFO"), ::testing::Not(::testing::Contains("Macro completed successfully")));
    bystander.ExpectUndisturbed();
  }
  ExpectBackToBaseline();
}

// Bytes that are not a PNG are refused by the device itself, so no command
// takes them for a screen it has seen: a search does not go down its "not
// found" branch.
TEST_F(FaultE2ETest, AScreencapAnsweredWithGarbageEndsTheRunInError) {
  struct Case {
    std::string name;
    std::string command;
    std::string error;  // the run's last error
  };
  const std::string failed = "macro execution failed on run 1: command execution failed: command execution failed for ";
  const std::string garbage = "screenshot is not a PNG image (19 bytes)";
  const Case cases[] = {
      {"capture_screenshot", Command("cap", "capture_screenshot", "Screen", {}),
       failed + "cap: failed to capture image: " + garbage},
      {"read_text", ReadGold("r1"), failed + "r1: failed to get image: " + garbage},
      {"find_object", FindButton("f1"), failed + "f1: failed to get image: " + garbage},
  };
  {
    Bystander bystander;
    std::vector<std::unique_ptr<EmulatorRun>> runs;
    for (const Case& c : cases) {
      runs.push_back(std::make_unique<EmulatorRun>(std::string("this is not a PNG\r\n")));
      ASSERT_TRUE(runs.back()->Start(Document({c.command, Click("after", 3, 3)}, {kButtonAsset})));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      ASSERT_TRUE(runs[i]->WaitEnd("error"));
      auto last = runs[i]->LastError();
      ASSERT_TRUE(last);
      EXPECT_EQ(last->What(), cases[i].error);
      EXPECT_THAT(runs[i]->Inputs(), IsEmpty());
      EXPECT_EQ(runs[i]->emulator->Commands().front(), "screencap -p");
    }
    bystander.ExpectUndisturbed();
  }
  ExpectBackToBaseline();
}

// A user's stop is a stop, not a failure: the run ends "stopped" with "Device
// stopped by user request" and no last error.
TEST_F(FaultE2ETest, AUsersStopOfARunningLoopEndsStopped) {
  {
    Bystander bystander;
    EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
    ASSERT_TRUE(run.Start(Document({
        CreateNumber("n", "n", 0),
        Label("loop"),
        Click("tap", 4, 4),
        Wait("pause", 20),
        AddOne("inc", "n"),
        JumpIf("again", Variable("leftOperand", "n"), "<", 100000, "loop"),
    })));
    ASSERT_TRUE(run.WaitRunning(2));
    ASSERT_TRUE(macro::GetEmulatorDeviceManager().StopEngineDevice(run.id));
    ASSERT_TRUE(run.WaitEnd("stopped"));
    EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
    EXPECT_EQ(*macro::GetEmulatorDeviceManager().GetDeviceStatus(run.id), "stopped");
    EXPECT_THAT(run.watch->Messages("INFO"), Contains("Device stopped by user request"));
    EXPECT_THAT(run.watch->Messages("INFO"), Not(Contains("Macro completed successfully")));
    EXPECT_THAT(run.watch->Messages("ERROR"), Not(Contains(StartsWith("Macro execution failed"))));
    for (const auto& input : run.Inputs()) EXPECT_EQ(input, "input tap 4 4");
    bystander.ExpectUndisturbed();
  }
  ExpectBackToBaseline();
}

// A failure of its own while the run is being stopped still ends it "error".
// The run is held as it sets up its downloader (it is "running" then, so the
// stop is taken), and its asset is missing from the asset server.
TEST_F(FaultE2ETest, AFailureDuringAStopStillEndsInError) {
  struct Hold {
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
  };
  auto hold = std::make_shared<Hold>();
  TheWorld().HoldAssetSetUp([hold] {
    std::unique_lock lock(hold->mu);
    hold->entered = true;
    hold->cv.notify_all();
    hold->cv.wait(lock, [&] { return hold->open; });
  });
  {
    EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
    const std::string missing = TheWorld().Assets().Url("/assets/missing.png");
    ASSERT_TRUE(run.Start(Document({Click("a", 1, 1)}, {17}, missing)));
    {
      std::unique_lock lock(hold->mu);
      ASSERT_TRUE(hold->cv.wait_for(lock, 60s, [&] { return hold->entered; }));
    }
    auto stop =
        std::async(std::launch::async, [&] { return macro::GetEmulatorDeviceManager().StopEngineDevice(run.id); });
    ASSERT_TRUE(run.watch->WaitForStatus("stopping", 60s));
    {
      std::lock_guard lock(hold->mu);
      hold->open = true;
    }
    hold->cv.notify_all();
    auto stopped = stop.get();
    EXPECT_TRUE(stopped) << stopped.error().What();
    TheWorld().HoldAssetSetUp({});
    ASSERT_TRUE(run.WaitEnd("error"));
    auto last = run.LastError();
    ASSERT_TRUE(last);
    EXPECT_THAT(last->What(), StartsWith("failed to download assets: failed to download asset 17: "));
    EXPECT_THAT(run.watch->Messages("INFO"), Not(Contains("Device stopped by user request")));
    EXPECT_THAT(run.emulator->Commands(), IsEmpty());
  }
  ExpectBackToBaseline();
}

// The stop cancels the run's context, which closes the hung command's
// connection to the ADB server.
TEST_F(FaultE2ETest, AnEmulatorThatNeverAnswersIsStoppedByTheUserWithinTheTimeOut) {
  {
    Bystander bystander;
    EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
    ASSERT_TRUE(run.Start(Document({Click("a", 1, 1), Wait("w", 50), Click("b", 2, 2), Click("c", 3, 3)})));
    ASSERT_TRUE(run.emulator->WaitForCommands(1, 60s));
    run.emulator->SetHang(true);
    ASSERT_TRUE(run.emulator->WaitForCommands(2, 60s));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(macro::GetEmulatorDeviceManager().StopEngineDevice(run.id));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStopTimeout);
    ASSERT_TRUE(run.WaitEnd("stopped"));
    EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
    EXPECT_THAT(run.watch->Messages("INFO"), Contains("Device stopped by user request"));
    EXPECT_THAT(run.Inputs(), ElementsAre("input tap 1 1", "input tap 2 2"));
    bystander.ExpectUndisturbed();
  }
  ExpectBackToBaseline();
}

TEST_F(FaultE2ETest, AnAssetServerThatTimesOutEndsTheRunInError) {
  {
    auto slow = fakes::HttpServer::Start();
    ASSERT_TRUE(slow) << slow.error().What();
    (*slow)->SlowHeaders("/assets/16.png", 60s, "never sent");
    Bystander bystander;
    EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
    ASSERT_TRUE(run.Start(Document({Click("a", 1, 1)}, {16}, (*slow)->Url("/assets/16.png"))));
    ASSERT_TRUE(run.WaitEnd("error", 60s));
    auto last = run.LastError();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->What(), fmt::format("failed to download assets: failed to download asset 16: failed to download "
                                        "from URL: GET {}: timed out after 1s awaiting response headers",
                                        (*slow)->Url("/assets/16.png")));
    // Three attempts, then the run gives up.
    EXPECT_EQ((*slow)->RequestCount("/assets/16.png"), 3u);
    // The emulator is never reached.
    EXPECT_THAT(run.emulator->Commands(), IsEmpty());
    bystander.ExpectUndisturbed();
    slow->reset();
  }
  ExpectBackToBaseline();
}

}  // namespace
}  // namespace e2e
