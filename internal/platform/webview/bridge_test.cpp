#include "internal/platform/webview/bridge.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "internal/platform/webview/bind.h"
#include "internal/platform/webview/protocol.h"

namespace demo {

// A record as the services declare them, with the lenient reader's hooks.
struct Signup {
  std::string email;
  int64_t age = 0;
};

base::Status DecodeJson(const base::json::Node& node, Signup* out) {
  base::json::RecordReader r("Signup");
  r.Text("email", &out->email).Int("age", &out->age);
  return r.Read(node);
}
webview::Json EncodeJson(const Signup& s) { return webview::Json{{"email", s.email}, {"age", s.age}}; }
std::string TsTypeName(const Signup*) { return "SignupDto"; }

class Device {
 public:
  base::Status Connect(uint16_t port) {
    if (port == 0) return base::Fail("invalid port");
    port_ = port;
    return base::Ok();
  }
  uint16_t GetConnectedPort() const { return port_; }
  bool IsConnected() const { return port_ != 0; }
  base::Result<webview::Bytes> CaptureImage() { return webview::Bytes{0x89, 'P', 'N', 'G'}; }
  void Close() {}

 private:
  uint16_t port_ = 0;
};

}  // namespace demo

namespace webview {
namespace {

using base::json::Node;

Bridge MakeBridge(demo::Device* device) {
  Bridge b;
  // Listed out of name order on purpose: numbers follow the names.
  b.Bind("App",
         {Func("GetApplicationInfo", {}, [] { return std::map<std::string, std::string>{{"status", "running"}}; }),
          Func("ForceClose", {}, [] {}), ContextOperation("OnStartup")});
  b.Bind("EmulatorDeviceService", {
                                      Method("IsConnected", device, &demo::Device::IsConnected),
                                      Method("Connect", device, &demo::Device::Connect, {"port"}),
                                      Method("CaptureImage", device, &demo::Device::CaptureImage),
                                      Method("GetConnectedPort", device, &demo::Device::GetConnectedPort),
                                      Method("Close", device, &demo::Device::Close),
                                  });
  b.Bind("AuthService",
         {Func("Signup", {"dto"}, [](const demo::Signup& s) { return s; }),
          Func("Fail", {}, []() -> base::Result<int> { return base::Fail("device 7 not found"); }),
          Func("Throw", {}, []() -> int { throw std::runtime_error("boom"); }),
          Func("Sum", {"a", "b"}, [](int a, double b) { return a + b; }),
          Func("Echo", {"bytes"}, [](const Bytes& b) { return std::vector<int>(b.begin(), b.end()); }),
          Func("Ports", {"ports"}, [](const std::map<int, std::string>& m) { return m; }),
          Func("Maybe", {"text"}, [](const std::optional<std::string>& s) { return s.value_or("none"); })});
  return b;
}

TEST(BridgeTest, NumbersFollowBindOrderThenNameOrder) {
  demo::Device device;
  Bridge b = MakeBridge(&device);
  Json d = b.Describe();
  std::vector<std::string> names;
  for (const auto& e : d) names.push_back(e["object"].get<std::string>() + "." + e["name"].get<std::string>());
  std::vector<std::string> want = {"App.ForceClose",
                                   "App.GetApplicationInfo",
                                   "App.OnStartup",
                                   "EmulatorDeviceService.CaptureImage",
                                   "EmulatorDeviceService.Close",
                                   "EmulatorDeviceService.Connect",
                                   "EmulatorDeviceService.GetConnectedPort",
                                   "EmulatorDeviceService.IsConnected",
                                   "AuthService.Echo",
                                   "AuthService.Fail",
                                   "AuthService.Maybe",
                                   "AuthService.Ports",
                                   "AuthService.Signup",
                                   "AuthService.Sum",
                                   "AuthService.Throw"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(d[5]["number"], 5);
  EXPECT_EQ(d[5]["params"], Json::parse(R"([{"name":"port","type":"number"}])"));
  EXPECT_EQ(d[3]["result"], "string");  // bytes travel to the UI as base64 text
  EXPECT_EQ(d[12]["params"][0]["type"], "SignupDto");
  EXPECT_EQ(d[1]["result"], "Record<string, string>");
}

TEST(BridgeTest, CallByNameAndByNumberRoundTrip) {
  demo::Device device;
  Bridge b = MakeBridge(&device);
  ASSERT_TRUE(b.CallByNumber(5, "[5555]"));
  EXPECT_EQ(*b.CallByName("EmulatorDeviceService.GetConnectedPort", "[]"), Json(5555));
  EXPECT_EQ(*b.CallByNumber(7, ""), Json(true));
  EXPECT_EQ(*b.CallByNumber(3, "[]"), Json("iVBORw=="));
  EXPECT_EQ(*b.CallByName("App.GetApplicationInfo", "[]"), Json::parse(R"({"status":"running"})"));
  EXPECT_EQ(*b.CallByName("App.ForceClose", "[]"), Json(nullptr));
  EXPECT_EQ(*b.CallByName("AuthService.Sum", "[2, 0.5]"), Json(2.5));
  // Whole-number floats are written as integers.
  EXPECT_EQ(b.CallByName("AuthService.Sum", "[2, 1.0]")->dump(), "3");
}

TEST(BridgeTest, ErrorsReachTheCallerAsText) {
  demo::Device device;
  Bridge b = MakeBridge(&device);
  struct Case {
    std::string target;  // a name, or "#N"
    std::string args;
    std::string error;
  };
  std::vector<Case> cases = {
      {"#16", "[]", "method '16' not registered"},
      {"#-1", "[]", "method '-1' not registered"},
      {"Nope.Method", "[]", "method 'Nope.Method' not registered"},
      {"App", "[]", "method 'App' not registered"},
      {"AuthService.Fail", "[]", "device 7 not found"},
      {"#5", "[0]", "invalid port"},
      {"AuthService.Throw", "[]", "AuthService.Throw: boom"},
      {"#5", "[]", "error parsing arguments: EmulatorDeviceService.Connect takes 1 arguments, received 0"},
      {"#5", "[1.5]", "error parsing arguments: json: cannot read number 1.5 into port (integer)"},
      {"#5", "[70000]", "error parsing arguments: json: cannot read number 70000 into port (integer out of range)"},
      {"#5", "[\"1\"]", "error parsing arguments: json: cannot read string into port (integer)"},
      {"#5", "{}", "error parsing arguments: json: cannot read object into arguments (array)"},
      {"#5", "[1", "error parsing arguments: json: syntax error at byte 3: unexpected end of input; expected ']'"},
      {"AuthService.Echo", "[[1, 256]]", "error parsing arguments: json: cannot read number 256 into bytes (byte)"},
      {"#2", "[{}]", "error parsing arguments: a UI context cannot be passed from the UI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.args);
    auto r =
        c.target[0] == '#' ? b.CallByNumber(std::stoll(c.target.substr(1)), c.args) : b.CallByName(c.target, c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().What(), c.error);
  }
}

TEST(BridgeTest, ArgumentsAreDecodedLeniently) {
  demo::Device device;
  Bridge b = MakeBridge(&device);
  // Keys in any letter case, unknown keys ignored, a later duplicate wins.
  EXPECT_EQ(*b.CallByName("AuthService.Signup", R"([{"EMAIL":"a@b.c","Age":3,"extra":1,"age":4}])"),
            Json::parse(R"({"email":"a@b.c","age":4})"));
  // Null leaves a value at its zero.
  EXPECT_EQ(*b.CallByName("AuthService.Sum", "[null, 1.5]"), Json(1.5));
  EXPECT_EQ(*b.CallByName("AuthService.Maybe", "[null]"), Json("none"));
  EXPECT_EQ(*b.CallByName("AuthService.Maybe", "[\"x\"]"), Json("x"));
  // Bytes as numbers or as base64 text.
  EXPECT_EQ(*b.CallByName("AuthService.Echo", "[[0, 255, 7]]"), Json::parse("[0,255,7]"));
  EXPECT_EQ(*b.CallByName("AuthService.Echo", "[\"AP8H\"]"), Json::parse("[0,255,7]"));
  // Integer map keys travel as decimal texts.
  EXPECT_EQ(*b.CallByName("AuthService.Ports", R"([{"5555":"nox","21503":"ld"}])"),
            Json::parse(R"({"5555":"nox","21503":"ld"})"));
  auto bad = b.CallByName("AuthService.Ports", R"([{"x":"nox"}])");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(), "error parsing arguments: json: cannot read key \"x\" of ports (integer)");
}

TEST(BridgeTest, BindingTwiceIsRefused) {
  Bridge b;
  b.Bind("App", {Func("A", {}, [] {})});
  EXPECT_THROW(b.Bind("App", {}), std::logic_error);
  EXPECT_THROW(b.Bind("Other", {Func("A", {}, [] {}), Func("A", {}, [] {})}), std::logic_error);
}

TEST(ProtocolTest, CallMessagesAreAnsweredInTheFrameworkForm) {
  demo::Device device;
  Bridge b = MakeBridge(&device);
  auto answer = [&](std::string_view m) { return Json::parse(protocol::Answer(b, m, nullptr)); };
  EXPECT_EQ(answer(R"(c{"id":5,"args":[5556],"callbackID":"5-ab"})"),
            Json::parse(R"({"result":null,"callbackid":"5-ab"})"));
  EXPECT_EQ(answer(R"(c{"name":"EmulatorDeviceService.GetConnectedPort","args":[],"callbackID":"x-1"})"),
            Json::parse(R"({"result":5556,"callbackid":"x-1"})"));
  EXPECT_EQ(answer(R"(c{"id":16,"args":[],"callbackID":"16-q"})"),
            Json::parse(R"({"error":"method '16' not registered","callbackid":"16-q"})"));
  EXPECT_EQ(answer(R"(c{"ID":99,"Args":[],"CallbackId":"99-q"})"),
            Json::parse(R"({"error":"method '99' not registered","callbackid":"99-q"})"));
  EXPECT_EQ(
      answer("c{"),
      Json::parse(
          R"({"error":"malformed bridge message: json: syntax error at byte 2: unexpected end of input; expected string literal","callbackid":""})"));
  EXPECT_EQ(answer("x"), Json::parse(R"({"error":"unknown bridge message","callbackid":""})"));
  // The native transport hands the whole message over: the limit is checked
  // before anything is decoded, so even a broken text gets the size answer.
  EXPECT_EQ(answer("c" + std::string(protocol::kMaxMessageBytes + 1, '[')),
            Json({{"error", fmt::format("json: bridge call of {} bytes exceeds the limit of {} bytes",
                                        protocol::kMaxMessageBytes + 1, protocol::kMaxMessageBytes)},
                  {"callbackid", ""}}));
  EXPECT_EQ(
      b.CallByName("EmulatorDeviceService.GetConnectedPort", std::string(base::json::kMaxBridgeArgumentBytes + 1, '['))
          .error()
          .What(),
      fmt::format("error parsing arguments: json: bridge arguments of {} bytes exceeds the limit of {} bytes",
                  base::json::kMaxBridgeArgumentBytes + 1, base::json::kMaxBridgeArgumentBytes));
  EXPECT_EQ(answer(R"(r{"op":"openurl"})"), Json::parse(R"({"error":"unknown bridge message","callbackid":""})"));
}

TEST(ProtocolTest, UnknownPathsFallBackToTheIndex) {
  EmbeddedFiles files = {{"index.html", "<html>"}, {"assets/app.js", "js"}, {"docs/index.html", "docs"}};
  EXPECT_EQ(protocol::FindFile(files, "/")->bytes, "<html>");
  EXPECT_EQ(protocol::FindFile(files, "/assets/app.js?v=1")->bytes, "js");
  EXPECT_EQ(protocol::FindFile(files, "/docs/")->bytes, "docs");
  EXPECT_EQ(protocol::FindFile(files, "/macros/12")->path, "index.html");
  EXPECT_FALSE(protocol::FindFile(EmbeddedFiles{{"a.js", ""}}, "/b"));
  EXPECT_EQ(protocol::MimeType("assets/app.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(protocol::MimeType("logo.svg"), "image/svg+xml");
  EXPECT_EQ(protocol::MimeType("x.v1/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace webview
