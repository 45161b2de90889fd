#include "services/app_main.h"

#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "utils/builtin_settings.h"

namespace services {
namespace {

using base::testing::ReadAll;
using base::testing::ScopedEnv;
using webview::testing::RecordingUi;

TEST(TransportTest, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* env;  // BRINDLE_LOOPBACK
    bool display;
    webview::Transport want;
  };
  const Case cases[] = {
      {"a display", {}, nullptr, true, webview::Transport::kNative},
      {"no display", {}, nullptr, false, webview::Transport::kLoopback},
      {"the option", {"--loopback"}, nullptr, true, webview::Transport::kLoopback},
      {"the variable", {}, "1", true, webview::Transport::kLoopback},
      {"the variable off", {}, "0", true, webview::Transport::kNative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("BRINDLE_LOOPBACK", c.env);
    EXPECT_EQ(ChooseTransport(c.args, [&] { return c.display; }), c.want);
  }
  ScopedEnv no_display("DISPLAY", nullptr);
  EXPECT_FALSE(DisplayReachable());
  ScopedEnv bad_display("DISPLAY", ":987654");
  EXPECT_FALSE(DisplayReachable());
}

class RunWorkbenchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
  }
  MainOptions Options() {
    MainOptions o;
    o.out = out_;
    o.err = err_;
    o.display_reachable = [] { return true; };
    o.exit_flush = std::chrono::milliseconds(10);
    return o;
  }

  base::testing::TempDir data_;
  ScopedEnv env_{"ProgramData", data_.path()};
  ScopedEnv loopback_{"BRINDLE_LOOPBACK", nullptr};
  std::FILE* out_ = std::tmpfile();
  std::FILE* err_ = std::tmpfile();
};

TEST_F(RunWorkbenchTest, OpensTheMainWindowAndEndsWithZero) {
  auto options = Options();
  int runs = 0;
  options.run_window = [&](const webview::WindowOptions& w, const webview::Bridge& bridge) -> base::Status {
    runs++;
    EXPECT_EQ(w.title, "Tallowmere");
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 768);
    EXPECT_EQ(w.min_width, 1024);
    EXPECT_EQ(w.min_height, 768);
    EXPECT_EQ(w.background.r, 27);
    EXPECT_EQ(w.background.g, 38);
    EXPECT_EQ(w.background.b, 54);
    EXPECT_EQ(w.background.a, 1);
    EXPECT_EQ(w.transport, webview::Transport::kNative);
    EXPECT_TRUE(w.single_instance_id.empty()) << "no single-instance lock";
    EXPECT_FALSE(w.on_shutdown) << "no shutdown hook";
    EXPECT_TRUE(w.on_startup);
    EXPECT_TRUE(w.on_before_close);

    auto version = bridge.CallByName("App.GetCurrentVersion", "[]");
    EXPECT_TRUE(version && *version == webview::Json(std::string(utils::ProgramVersion())));

    RecordingUi ui;
    w.on_startup(ui);
    EXPECT_EQ(Shared().auth->Context(), &ui);
    EXPECT_EQ(Shared().marketplace->Context(), &ui);
    ui.AnswerMessage(std::string("No"));
    EXPECT_TRUE(w.on_before_close(ui));
    ui.AnswerMessage(std::string("Yes"));
    EXPECT_FALSE(w.on_before_close(ui));
    return base::Ok();
  };
  EXPECT_EQ(RunWorkbench(std::move(options)), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ReadAll(err_), "");
  EXPECT_EQ(ReadAll(out_), "");
}

TEST_F(RunWorkbenchTest, AFailedWindowLoopEndsWithOne) {
  auto options = Options();
  options.run_window = [](const webview::WindowOptions&, const webview::Bridge&) -> base::Status {
    return base::Fail("cannot open display");
  };
  EXPECT_EQ(RunWorkbench(std::move(options)), 1);
  EXPECT_EQ(ReadAll(err_), "Error: cannot open display\n");
}

TEST_F(RunWorkbenchTest, LoopbackPrintsTheAddressOnOneLine) {
  auto options = Options();
  options.args = {"--loopback"};
  options.run_window = [](const webview::WindowOptions& w, const webview::Bridge&) -> base::Status {
    EXPECT_EQ(w.transport, webview::Transport::kLoopback);
    w.on_loopback_ready("http://127.0.0.1:41234/?token=abc123");
    return base::Ok();
  };
  EXPECT_EQ(RunWorkbench(std::move(options)), 0);
  EXPECT_EQ(ReadAll(out_), "brindlework: open http://127.0.0.1:41234/?token=abc123 in a browser\n");
}

}  // namespace
}  // namespace services
