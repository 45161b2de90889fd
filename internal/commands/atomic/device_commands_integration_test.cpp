// A macro document of pointer, keyboard, app and wait commands, converted
// through the command registry and run by the interpreter on the Android
// device, reaching the fake emulator through a private real ADB server:
// what reaches the emulator is exactly the shell lines meant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "internal/engine/processor.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/adb/client.h"
#include "internal/utils/logger.h"
#include "pkg/macro/convert.h"
#include "pkg/macro/macro_dto.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;

// Every pause of the document is 0, so the run takes no waiting time of its
// own beyond the 1 ms wait.
constexpr char kMacro[] = R"json({
  "name": "device commands",
  "target_device": "mobile",
  "commands": [
    {"id": "c1", "type": "click", "name": "Tap start", "properties": [
      {"name": "x", "type": "number", "resolver_context": {"source_type": "static", "value": 10}},
      {"name": "y", "type": "number", "resolver_context": {"source_type": "static", "value": 20}},
      {"name": "delay", "type": "number", "resolver_context": {"source_type": "static", "value": 0}}]},
    {"id": "c2", "type": "swipe", "name": "Scroll", "properties": [
      {"name": "startX", "type": "number", "resolver_context": {"source_type": "static", "value": 100}},
      {"name": "startY", "type": "number", "resolver_context": {"source_type": "static", "value": 200}},
      {"name": "endX", "type": "number", "resolver_context": {"source_type": "static", "value": 300}},
      {"name": "endY", "type": "number", "resolver_context": {"source_type": "static", "value": 400}},
      {"name": "duration", "type": "number", "resolver_context": {"source_type": "static", "value": 0}}]},
    {"id": "c3", "type": "input_text", "name": "Greet", "properties": [
      {"name": "text", "type": "string", "resolver_context": {"source_type": "static", "value": "hello world"}},
      {"name": "delay", "type": "number", "resolver_context": {"source_type": "static", "value": 0}}]},
    {"id": "c4", "type": "input_text", "name": "Tricky", "properties": [
      {"name": "text", "type": "string", "resolver_context": {"source_type": "static", "value": "it's; echo $HOME"}},
      {"name": "x", "type": "number", "resolver_context": {"source_type": "static", "value": 5}},
      {"name": "y", "type": "number", "resolver_context": {"source_type": "static", "value": 6}},
      {"name": "enablePosition", "type": "boolean", "resolver_context": {"source_type": "static", "value": true}},
      {"name": "delay", "type": "number", "resolver_context": {"source_type": "static", "value": 0}}]},
    {"id": "c5", "type": "key_press", "name": "Enter", "properties": [
      {"name": "key", "type": "number", "resolver_context": {"source_type": "static", "value": 66}}]},
    {"id": "c6", "type": "open_app", "name": "Launch", "properties": [
      {"name": "appName", "type": "string", "resolver_context": {"source_type": "static", "value": "com.example.game"}},
      {"name": "timeout", "type": "number", "resolver_context": {"source_type": "static", "value": 10000}}]},
    {"id": "c7", "type": "wait", "name": "Settle", "properties": [
      {"name": "duration", "type": "number", "resolver_context": {"source_type": "static", "value": 1}}]}
  ]
})json";

// Three records of one run are compared: the shell lines received, the user-level log and a status
// left in storage. The ASSERTs on server, client, fake, connected, document and commands guard the
// values dereferenced after them, so a failed set-up step ends the test with its own error.
TEST(DeviceCommandsIntegrationTest, MacroReachesTheEmulatorAsExactShellLines) {
  base::Context ctx;
  // Created without being started, so that StartServer below is what brings the server up. Its
  // port is needed before that, because the client is built from it.
  auto server = fakes::AdbServer::Create(/*start=*/false);
  ASSERT_TRUE(server) << server.error().What();
  auto client = platform::adb::Client::New(fakes::kAdbProgram, static_cast<uint16_t>((*server)->Port()));
  ASSERT_TRUE(client) << client.error().What();
  // Has to come before ConnectDevice, which reaches the emulator through this server.
  ASSERT_TRUE(client->StartServer(ctx));
  platform::adb::ADBManager manager(*client, internal::utils::Logger());

  // The canned dumpsys reply names the launched package as mResumedActivity. The open_app block
  // sends that very dumpsys line, and its stored status is checked at the end.
  auto fake = fakes::FakeEmulator::Start();
  ASSERT_TRUE(fake) << fake.error().What();
  (*fake)->SetOutput("dumpsys activity com.example.game", "  mResumedActivity: com.example.game/.Main\n");
  auto connected = manager.ConnectDevice(ctx, static_cast<uint16_t>((*fake)->Port()));
  ASSERT_TRUE(connected) << connected.error().What();
  // The emulator's record is emptied once the device is connected, because ElementsAre below would
  // count any shell line sent while connecting as an extra element.
  std::shared_ptr<types::Device> device = std::move(*connected);
  (*fake)->ClearCommands();

  auto document = macro::DecodeMacro(kMacro);
  ASSERT_TRUE(document) << document.error().What();
  // Decoding and conversion are asserted apart, so a document that cannot be decoded and a command
  // that cannot be converted fail at different places.
  auto commands = macro::ConvertCommands(document->Commands, internal::utils::Logger());
  ASSERT_TRUE(commands) << commands.error().What();

  // Kept in a variable so that its lines can be read back after the run; the internal Logger
  // passed beside it takes no part in the comparison.
  auto log = std::make_shared<engine::testing::RecordingLogger>();
  auto processor = engine::Processor::NewProcessor(device, log, nullptr, internal::utils::Logger());
  auto run = processor->Execute(ctx, *commands);
  ASSERT_TRUE(run) << run.error().What();

  // ElementsAre fixes number and order as well as text. Only Tricky has enablePosition, so it
  // gives a tap and a text line where Greet gives one line. Its apostrophe closes the single
  // quotes, follows escaped and opens them again, which keeps the semicolon and $HOME literal for
  // the shell. The launch also gives two lines and the wait none, so seven blocks make eight
  // lines.
  EXPECT_THAT((*fake)->Commands(),
              ElementsAre("input tap 10 20",                   //
                          "input swipe 100 200 300 400 0",     //
                          "input text 'hello world'",          //
                          "input tap 5 6",                     //
                          "input text 'it'\\''s; echo $HOME'",  //
                          "input keyevent 66",                 //
                          "monkey -p com.example.game -c android.intent.category.LAUNCHER 1",
                          "dumpsys activity com.example.game"));

  std::vector<std::string> user;
  // Lines of other levels are dropped, so their wording can change without touching the expected
  // list.
  for (const auto& line : log->Lines()) {
    if (line.level == "USER") user.push_back(line.message);
  }
  // The swipe covers 200 in x and 200 in y; the root of 80000 is 282.84, printed as 282.8. The
  // last entry is matched by its beginning alone, which leaves the text after it free to vary.
  EXPECT_THAT(
      user, ElementsAre("[Tap start] Clicking at coordinates (10,20)", "[Tap start] ✅ Successfully clicked at (10,20)",
                        "[Scroll] Swiping from (100,200) to (300,400)",
                        "[Scroll] ✅ Swipe completed successfully (distance: 282.8 pixels)",
                        "[Greet] Inputting text: hello world",
                        "[Tricky] Inputting text at coordinates (5,6): it's; echo $HOME",
                        "[Enter] Pressing key 66",                         //
                        "[Enter] Successfully pressed key 66",             //
                        "[Launch] Opening application 'com.example.game'",  //
                        "[Launch] Successfully opened application 'com.example.game'", "[Settle] Waiting for 1ms...",
                        ::testing::StartsWith("[Settle] ✅ Wait completed")));
  // Storage is keyed by the block's id from the JSON and a field name, so c6 is the open_app
  // block.
  auto status = processor->Storage()->Get("c6", "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Value, types::Value("activated"));

  (void)client->Disconnect(ctx, (*fake)->Serial());
}

}  // namespace
}  // namespace atomic
