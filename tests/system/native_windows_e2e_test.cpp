// Both programs in their native windows (GTK + WebKitGTK) on a private X
// server, driven as a user drives them: keys and clicks through XTest, what
// the window shows read back from the X server and by Tesseract. The
// workbench shows its sign-in page, takes an e-mail and password typed into
// it, opens the macro list and, from a macro's card, the builder; the inspector shows its capture screen,
// connects to a fake emulator behind a private ADB server and shows its
// picture. Each step keeps a screenshot, and each program its output, in
// the artefacts folder under the build folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/http.h"
#include "base/process.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/platform/desktop/x11/capture.h"
#include "internal/platform/desktop/x11/keyboard.h"
#include "internal/platform/desktop/x11/pointer.h"
#include "pkg/launchtoken/token.h"
#include "standin/server.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"
#include "tests/x11/probe.h"
#include "tests/x11/xserver.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#undef Status
#undef Bool
#undef None

// GTK, fontconfig and JavaScriptCore keep process-lifetime caches that
// the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libglib-2.0.so\n";
}

namespace {

namespace fs = std::filesystem;
namespace x11 = platform::desktop::x11;
using Json = nlohmann::json;
using base::testing::ReadFile;

const auto* const kXServer = x11test::RegisterXServer();

constexpr char kEmail[] = "native@example.com";
constexpr char kPassword[] = "Abcdef1!";

// One word Tesseract found, with its box in window coordinates.
struct Word {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};

// What one look at a window found.
struct Look {
  x11::Image image;
  std::vector<Word> words;
  std::string path;  // the PNG kept of it

  std::string Text() const {
    std::string all;
    for (const auto& w : words) all += w.text + " ";
    return all;
  }
  // The word itself, else a word that holds it (Tesseract reads an icon
  // beside a word as punctuation stuck to it).
  std::optional<Word> Find(const std::string& text) const {
    for (const auto& w : words) {
      if (w.text == text) return w;
    }
    for (const auto& w : words) {
      if (w.text.find(text) != std::string::npos && w.text.size() <= text.size() + 2) return w;
    }
    return std::nullopt;
  }
  bool Shows(const std::vector<std::string>& texts) const {
    for (const auto& t : texts) {
      if (!Find(t)) return false;
    }
    return true;
  }
};

// The share of the most common colour and the number of distinct colours:
// a blank (unpainted, or painted one colour) window has one colour.
std::pair<double, size_t> Colours(const x11::Image& image) {
  std::map<uint32_t, size_t> counts;
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    ++counts[(uint32_t(image.rgba[i]) << 16) | (uint32_t(image.rgba[i + 1]) << 8) | image.rgba[i + 2]];
  }
  size_t top = 0;
  for (const auto& [colour, n] : counts) top = std::max(top, n);
  const size_t pixels = image.rgba.size() / 4;
  return {pixels == 0 ? 1.0 : double(top) / double(pixels), counts.size()};
}

class NativeWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(kXServer->server(), nullptr);
    fs::create_directories(kArtifacts);
    probe_ = x11test::Probe::Open();
    ASSERT_NE(probe_, nullptr);
  }

  void TearDown() override {
    for (auto& [name, program] : programs_) {
      if (program.Started()) {
        (void)program.Kill();
        (void)program.Wait();
      }
    }
  }

  // A program of ours in its native window, its output in the artefacts
  // folder.
  base::Command& Start(const std::string& name, const std::string& path, std::vector<std::string> args) {
    const std::string out = fmt::format("{}/{}.log", kArtifacts, name);
    base::Command cmd(path, std::move(args));
    cmd.SetEnv("HOME", home_.path())
        .SetEnv("XDG_CONFIG_HOME", home_ / "config")
        .SetEnv("XDG_DATA_HOME", home_ / "data")
        .SetEnv("XDG_CACHE_HOME", home_ / "cache")
        .SetEnv("ProgramData", home_ / "programdata")
        .SetEnv("GSETTINGS_BACKEND", "memory")
        .SetEnv("NO_AT_BRIDGE", "1")
        .SetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
        .SetEnv("BRINDLE_LOOPBACK", "")
        .SetEnv("SCOUTLET_LOOPBACK", "")
        .SetEnv("SCOUTLET_DEV", "")
        .SetStdout(base::ProcessStream::AdoptFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)))
        .SetStderr(base::ProcessStream::SameAsStdout());
    auto [it, inserted] = programs_.insert_or_assign(name, std::move(cmd));
    (void)inserted;
    return it->second;
  }

  std::string Output(const std::string& name) { return ReadFile(fmt::format("{}/{}.log", kArtifacts, name)); }

  // The viewable top-level window titled `title`.
  unsigned long WaitForWindow(const std::string& title) {
    unsigned long found = 0;
    x11test::WaitUntil(
        [&] {
          for (auto w : probe_->WindowsTitled(title)) {
            if (probe_->Viewable(w)) found = w;
          }
          return found != 0;
        },
        std::chrono::seconds(90));
    return found;
  }

  // A screenshot of the window's client area, kept as <name>.png, and the
  // words on it.
  Look See(unsigned long window, const std::string& name) {
    Look look;
    const x11test::Box box = probe_->OuterBox(window);
    auto image = x11::CaptureRect({box.x, box.y, box.width, box.height});
    if (!image) return look;
    look.image = std::move(*image);
    cv::Mat rgba(look.image.height, look.image.width, CV_8UC4, look.image.rgba.data());
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    look.path = fmt::format("{}/{}.png", kArtifacts, name);
    cv::imwrite(look.path, bgr);
    origin_ = {box.x, box.y};

    base::Command ocr("/usr/bin/tesseract", {look.path, "-", "--psm", "11", "tsv"});
    ocr.SetEnv("OMP_THREAD_LIMIT", "1");
    auto tsv = ocr.Output();
    if (!tsv) return look;
    std::istringstream lines(*tsv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      std::vector<std::string> cols;
      std::stringstream row(line);
      for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
      if (cols.size() < 12 || cols[11].empty()) continue;
      Word w{cols[11], std::stoi(cols[6]), std::stoi(cols[7]), std::stoi(cols[8]), std::stoi(cols[9])};
      look.words.push_back(std::move(w));
    }
    return look;
  }

  // Looks until the window shows every one of `texts` and none of `without`.
  Look WaitFor(unsigned long window, const std::string& name, const std::vector<std::string>& texts,
               const std::vector<std::string>& without = {}, std::chrono::seconds limit = std::chrono::seconds(90)) {
    Look look;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      look = See(window, name);
      bool absent = true;
      for (const auto& t : without) absent = absent && !look.Find(t);
      if (look.Shows(texts) && absent) return look;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ADD_FAILURE() << name << ": the window never showed " << fmt::format("{}", fmt::join(texts, ", "))
                  << "; it showed: " << look.Text() << " (" << look.path << ")";
    return look;
  }

  static void ExpectNotBlank(const Look& look) {
    ASSERT_GT(look.image.width, 0) << look.path;
    auto [share, distinct] = Colours(look.image);
    EXPECT_LT(share, 0.95) << look.path;
    EXPECT_GT(distinct, 16u) << look.path;
  }

  // A click at a point of the window last looked at. Keys go to the window
  // with the input focus, which the window manager gives a window on its
  // first click: so the click waits until `window` has it.
  void Click(unsigned long window, int x, int y) {
    ASSERT_TRUE(x11::MovePointer(origin_.first + x, origin_.second + y));
    ASSERT_TRUE(x11::ClickLeft());
    EXPECT_TRUE(x11test::WaitUntil([&] { return HasFocus(window); }, std::chrono::seconds(10)));
    // The page handles the click (and moves its own focus) before the keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  static bool HasFocus(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    bool found = false;
    // The focus may be on the window or on one of its children.
    while (focus != 0 && focus != PointerRoot && !found) {
      if (focus == window) {
        found = true;
        break;
      }
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(d, focus, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (parent == root) break;
      focus = parent;
    }
    XCloseDisplay(d);
    return found;
  }

  static inline const std::string kArtifacts = SYSTEM_ARTIFACTS_DIR;
  base::testing::TempDir home_;
  std::unique_ptr<x11test::Probe> probe_;
  std::map<std::string, base::Command> programs_;
  std::pair<int, int> origin_{0, 0};
};

// A REST call to the stand-in, trusting its CA.
base::Result<base::HttpResponse> Api(standin::Server& server, const std::string& path, const Json& body,
                                     base::HttpHeaders headers = {{"Content-Type", "application/json"}}) {
  base::HttpRequest r;
  r.method = "POST";
  r.url = server.Url(path);
  r.ca_file = server.CaFile();
  r.headers = std::move(headers);
  r.body = body.dump();
  r.timeout = std::chrono::seconds(30);
  return base::HttpDo(r);
}

TEST_F(NativeWindows, TheWorkbenchSignsInThroughItsWindow) {
  // The stand-in on the port the workbench's built-in settings name.
  standin::ServerOptions options;
  options.data_dir = home_ / "standin";
  options.port = BRINDLE_LOCAL_SERVER_PORT;
  options.client_id = BRINDLE_LOCAL_CLIENT_ID;
  options.password_iterations = 1000;
  options.console = [](const std::string&) {};
  auto server = standin::Server::Start(std::move(options));
  ASSERT_TRUE(server) << server.error().What();
  auto up = Api(**server, "/api/users/signup",
                {{"email", kEmail}, {"password", kPassword}, {"first_name", "Ada"}, {"last_name", "Byron"}});
  ASSERT_TRUE(up && up->status == 200) << (up ? up->body : up.error().What());
  auto code = (*server)->LastCode(kEmail);
  ASSERT_TRUE(code);
  auto activated = Api(**server, "/api/users/activate", {{"email", kEmail}, {"code", *code}});
  ASSERT_TRUE(activated && activated->status == 200);
  // A macro of the user's, to open in the builder.
  auto in = Api(**server, "/idp",
                {{"AuthParameters", {{"USERNAME", kEmail}, {"PASSWORD", kPassword}}},
                 {"ClientId", BRINDLE_LOCAL_CLIENT_ID},
                 {"AuthFlow", "USER_PASSWORD_AUTH"}},
                {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"},
                 {"Content-Type", "application/x-amz-json-1.1"}});
  ASSERT_TRUE(in && in->status == 200) << (in ? in->body : in.error().What());
  const std::string access = Json::parse(in->body)["AuthenticationResult"]["AccessToken"].get<std::string>();
  auto made = Api(**server, "/api/macros/",
                  {{"name", "Morning tour"},
                   {"description", "d"},
                   {"target_device", "mobile"},
                   {"ai_instructions", nullptr},
                   {"category_id", 1}},
                  {{"Authorization", "Bearer " + access}, {"Content-Type", "application/json"}});
  ASSERT_TRUE(made && made->status == 201) << (made ? made->body : made.error().What());

  base::Command& workbench = Start("workbench", BRINDLEWORK_PATH, {});
  workbench.SetEnv(base::kCaFileVariable, (*server)->CaFile());
  ASSERT_TRUE(workbench.Start());
  const unsigned long window = WaitForWindow("Tallowmere");
  ASSERT_NE(window, 0u) << Output("workbench");

  Look sign_in = WaitFor(window, "workbench-sign-in", {"Sign", "Email", "Password"});
  ExpectNotBlank(sign_in);
  auto label = sign_in.Find("Email");
  ASSERT_TRUE(label) << sign_in.Text();

  // The field lies under its label; the password field is the next one.
  Click(window, label->x + 20, label->y + label->height + 24);
  ASSERT_TRUE(x11::TypeText(kEmail));
  ASSERT_TRUE(x11::TapKey("tab"));
  ASSERT_TRUE(x11::TypeText(kPassword));
  ASSERT_TRUE(x11::TapKey("enter"));

  Look macros = WaitFor(window, "workbench-macros", {"All", "Files"});
  ExpectNotBlank(macros);
  // The sign-in and the macro list reached the server.
  bool signed_in = false, listed = false;
  for (const auto& e : (*server)->Requests()) {
    signed_in |= e.path == "/idp" && e.status == 200;
    listed |= e.method == "GET" && e.path == "/api/macros/" && e.status == 200;
  }
  EXPECT_TRUE(signed_in);
  EXPECT_TRUE(listed);

  // The macro's card opens the builder with the new macro's two blocks.
  Look card = WaitFor(window, "workbench-macros", {"Morning", "tour"});
  auto name = card.Find("Morning");
  ASSERT_TRUE(name) << card.Text();
  Click(window, name->CentreX(), name->CentreY());
  Look builder = WaitFor(window, "workbench-builder", {"Morning", "Start", "End"}, {"Files"});
  ExpectNotBlank(builder);
  EXPECT_EQ(Output("workbench").find(kPassword), std::string::npos);
}

TEST_F(NativeWindows, TheInspectorCapturesAnEmulatorsScreen) {
  auto adb = fakes::AdbServer::Create();
  ASSERT_TRUE(adb) << adb.error().What();
  auto emulator = fakes::FakeEmulator::Start();
  ASSERT_TRUE(emulator) << emulator.error().What();
  (*emulator)->SetScreenshot(ReadFile(SCOUTLET_TESTDATA "/screen_12345.png"));

  launchtoken::LaunchConfig config{fakes::kAdbProgram,    "/usr/bin/tesseract", "AT-native", "RT-native",
                                   "https://127.0.0.1:9", "127.0.0.1:9/idp",    "client-1"};
  auto token = launchtoken::SealLaunchConfig(config, launchtoken::BuildKey());
  ASSERT_TRUE(token);
  fs::create_directories(home_ / "run");
  ::chmod((home_ / "run").c_str(), 0700);
  base::Command& inspector = Start("inspector", SCOUTLET_PATH, {"--config-token", "-"});
  inspector.SetEnv("XDG_RUNTIME_DIR", home_ / "run")
      .SetEnv("ANDROID_ADB_SERVER_PORT", std::to_string((*adb)->Port()))
      .SetEnv("HOME", (*adb)->Home())
      .SetStdin(base::ProcessStream::FromString(*token));
  ASSERT_TRUE(inspector.Start());
  const unsigned long window = WaitForWindow("Tallowmere - Pictoria");
  ASSERT_NE(window, 0u) << Output("inspector");

  // Once the scan for emulators is over, the port field takes a port.
  Look start = WaitFor(window, "inspector-capture-screen", {"Capture", "Screenshot", "Connect"}, {"Scanning"});
  ExpectNotBlank(start);
  auto port = start.Find("Port");
  ASSERT_TRUE(port) << start.Text();
  Click(window, port->CentreX(), port->CentreY());
  ASSERT_TRUE(x11::TypeText(std::to_string((*emulator)->Port())));
  See(window, "inspector-port");
  auto connect = start.Find("Connect");
  ASSERT_TRUE(connect);
  Click(window, connect->CentreX(), connect->CentreY());
  Look connected = WaitFor(window, "inspector-connected", {"Disconnect"});
  auto capture = connected.Find("Capture");
  ASSERT_TRUE(capture) << connected.Text();
  Click(window, capture->CentreX(), capture->CentreY());

  // The emulator's picture, with its number and its menu, in the window.
  Look shot = WaitFor(window, "inspector-captured", {"12345", "Menu"});
  ExpectNotBlank(shot);
  EXPECT_EQ(Output("inspector").find("AT-native"), std::string::npos);
}

}  // namespace
