/*
 * Checks the conversion from JSON macro documents to commands without any real command type. The
 * fixture's registry holds creators that record what they are given, plus one that always fails,
 * and the tests compare the recorded data with expected raw maps. Most documents pass through
 * DecodeMacro first, so the decoder's handling of absent and null fields is covered along with the
 * conversion. A recording log writer lets the tests check messages, levels and fields.
 */
#include "pkg/macro/convert.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/core/raw.h"
#include "internal/commands/core/testing/received_command.h"
#include "internal/registry/registry.h"
#include "internal/utils/testing/recording_writer.h"
#include "pkg/macro/macro_dto.h"

namespace macro {
namespace {

using core::MakeRawInputValue;
using core::MakeRawProperty;
using core::RawInputValues;
using core::RawProperty;
using core::testing::Received;
using internal::utils::testing::RecordingWriter;
using types::Value;

// Holds a registry of its own, passed explicitly to ConvertCommands, so the tests do not depend on
// what the global registry contains.
class ConvertCommandsTest : public ::testing::Test {
 protected:
  ConvertCommandsTest()
      : writer_(std::make_shared<RecordingWriter>()), logger_({writer_}, internal::utils::Level::kTrace) {
    // Only these exact spellings are known. The failure cases rely on "Click" with a capital being
    // absent.
    for (std::string type : {"click", "label", "wait", "jump_if", "find_object", "subroutineCall"}) {
      // EXPECT is used because ASSERT macros return from the function, which a constructor does
      // not allow.
      EXPECT_TRUE(registry_.Register(type, core::testing::ReceivingCreator(type)).has_value());
    }
    // A type that is found but whose creator fails, as opposed to a type that is not registered.
    // Its message returns as the cause in the failure test.
    EXPECT_TRUE(registry_
                    .Register("broken",
                              [](const std::string&, const std::string&, const core::RawProperties&, types::ErrorConfig,
                                 const RawInputValues&) -> base::Result<std::shared_ptr<types::Command>> {
                                return base::Fail("invalid broken command properties: required property missing: x");
                              })
                    .has_value());
  }

  // Decodes the document and converts its main commands only; subroutines are left to the caller.
  base::Result<types::CommandList> Convert(std::string_view document) {
    auto macro = DecodeMacro(document);
    EXPECT_TRUE(macro.has_value()) << macro.error().What();
    // EXPECT_TRUE does not stop the function, so this return keeps a failed decode from being
    // dereferenced below.
    if (!macro) return base::Fail("bad test document");
    return ConvertCommands(macro->Commands, logger_, registry_);
  }

  // Gives the data the creator recorded for this command. The result is a reference, so tests hold
  // on to the command list while they use it.
  static const Received& Of(const std::shared_ptr<types::Command>& command) {
    return core::testing::ReceivedBy(*command);
  }

  // Must be declared before logger_, whose initialiser uses it; members are initialised in
  // declaration order, whatever the order in the constructor's list.
  std::shared_ptr<RecordingWriter> writer_;
  internal::utils::Logger logger_;
  registry::Registry registry_;
};

TEST_F(ConvertCommandsTest, EmptyListConvertsToNothing) {
  auto commands = ConvertCommands({}, logger_, registry_);
  ASSERT_TRUE(commands.has_value());
  EXPECT_TRUE(commands->empty());
  auto lines = writer_->Records();
  // Exactly two records, the opening and the closing one, as the loop between them never runs.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Converting command DTOs to commands");
  EXPECT_EQ(lines[0].level, internal::utils::Level::kDebug);
  EXPECT_EQ(lines[0].Field("commandCount"), "0");
  EXPECT_EQ(lines[1].message, "Commands converted successfully");
  EXPECT_EQ(lines[1].level, internal::utils::Level::kInfo);
  EXPECT_EQ(lines[1].Field("convertedCount"), "0");
}

TEST_F(ConvertCommandsTest, RawPropertyMapsCarryAllFourSourceKeys) {
  // The properties cover a static value, a static source without a value, a reference, a variable,
  // a nested list and a property with nothing but a name. The name "y" occurs twice on purpose.
  auto commands = Convert(R"({"commands":[{"id":"c1","type":"click","name":"Tap","properties":[
      {"name":"x","type":"number","resolver_context":{"source_type":"static","value":100}},
      {"name":"y","type":"number","resolver_context":{"source_type":"static"}},
      {"name":"y","type":"number","resolver_context":{"source_type":"reference","target_block_id":"c0",
                                                      "property_path":"y"}},
      {"name":"t","type":"string","resolver_context":{"source_type":"variable","property_path":"v"}},
      {"name":"z","type":"string_array","resolver_context":{"source_type":"static","value":["a",{"K":1}]}},
      {"name":"bare"}
  ]}]})");
  ASSERT_TRUE(commands.has_value()) << commands.error().What();
  ASSERT_EQ(commands->size(), 1u);
  const Received& got = Of(commands->front());
  EXPECT_EQ(got.type, "click");
  EXPECT_EQ(got.id, "c1");
  EXPECT_EQ(got.name, "Tap");
  // The recorded properties are optional, so their presence is checked before they are
  // dereferenced.
  ASSERT_TRUE(got.properties.has_value());
  // Arguments left out here stand for empty source fields. Both "y" entries must survive, in
  // document order, since nothing is merged by name. The JSON integer 100 is expected as the
  // floating value 100.0, and so is the 1 nested inside the list.
  const std::vector<RawProperty> want = {
      MakeRawProperty("x", "number", "static", Value(100.0)),
      MakeRawProperty("y", "number", "static"),
      MakeRawProperty("y", "number", "reference", Value(), "c0", "y"),
      MakeRawProperty("t", "string", "variable", Value(), "", "v"),
      MakeRawProperty("z", "string_array", "static", Value(types::ValueList{"a", types::ValueMap{{"K", 1.0}}})),
      MakeRawProperty("bare", "", ""),
  };
  EXPECT_EQ(*got.properties, want);
  // Exactly three keys, the source exactly four, whatever the source kind.
  for (const RawProperty& raw : *got.properties) {
    // Counting the keys catches an additional or missing one even where the values compare as
    // wanted.
    EXPECT_EQ(raw.size(), 3u);
    ASSERT_TRUE(raw.at("source").IsMap());
    EXPECT_EQ(raw.at("source").AsMap()->size(), 4u);
  }
  // Checks the stored kind itself: a whole number in the document still arrives as a float.
  EXPECT_TRUE(got.properties->at(0).at("source").AsMap()->at("value").IsFloat());
  EXPECT_TRUE(got.input_values.empty());
}

TEST_F(ConvertCommandsTest, ErrorSettings) {
  auto commands = Convert(R"({"commands":[
      {"id":"a","type":"label"},
      {"id":"b","type":"label","error_config":{"action":"continue"}},
      {"id":"c","type":"label","error_config":{"action":"goto","target_command_id":"a","max_retries":3,
                                               "retry_delay":1500}},
      {"id":"d","type":"label","error_config":null}
  ]})");
  ASSERT_TRUE(commands.has_value()) << commands.error().What();
  ASSERT_EQ(commands->size(), 4u);
  using std::chrono::nanoseconds;
  // Command "a" has no settings and gets the defaults, with 1 retry. Command "d" has an explicit
  // null and must be treated the same way.
  EXPECT_EQ(Of((*commands)[0]).error_config, (types::ErrorConfig{"stop", "", 1, nanoseconds(0)}));
  // A settings block without max_retries gives 0 retries, not the default 1, because the presence
  // of the block alone switches the defaults off.
  EXPECT_EQ(Of((*commands)[1]).error_config, (types::ErrorConfig{"continue", "", 0, nanoseconds(0)}));
  // The document's retry_delay of 1500 does not reach the command; the interval stays zero.
  EXPECT_EQ(Of((*commands)[2]).error_config, (types::ErrorConfig{"goto", "a", 3, nanoseconds(0)}));
  EXPECT_EQ(Of((*commands)[3]).error_config, (types::ErrorConfig{"stop", "", 1, nanoseconds(0)}));
  // The command keeps them.
  ASSERT_NE((*commands)[2]->GetErrorConfig(), nullptr);
  // Reads the settings back through the command's own interface, not through the recorded
  // constructor arguments.
  EXPECT_EQ((*commands)[2]->GetErrorConfig()->TargetBlockId, "a");
}

TEST_F(ConvertCommandsTest, InputValues) {
  auto commands = Convert(R"({"commands":[{"id":"s","type":"subroutineCall","inputValues":[
      {"id":"arg1","name":"count"},
      {"id":"arg2","name":"target","properties":[
          {"name":"value","type":"number","resolver_context":{"source_type":"static","value":3}},
          {"name":"other","type":"string","resolver_context":{"source_type":"argument","target_block_id":"p",
                                                              "property_path":"q"}}]}
  ]}]})");
  ASSERT_TRUE(commands.has_value()) << commands.error().What();
  const Received& got = Of(commands->front());
  // The order of the arguments and of the properties within them must match the document.
  const RawInputValues want = {
      MakeRawInputValue("arg1", "count", {}),
      MakeRawInputValue("arg2", "target",
                        {MakeRawProperty("value", "number", "static", Value(3.0)),
                         MakeRawProperty("other", "string", "argument", Value(), "p", "q")}),
  };
  EXPECT_EQ(got.input_values, want);
  ASSERT_TRUE(got.input_values[0].at("properties").IsList());
  // An argument without properties still carries the key, with an empty list as its value.
  EXPECT_TRUE(got.input_values[0].at("properties").AsList()->empty());
  ASSERT_TRUE(got.properties.has_value());
  // Input values are kept apart from the command's own properties, of which this call has none.
  EXPECT_TRUE(got.properties->empty());
}

TEST_F(ConvertCommandsTest, FirstFailureEndsTheConversion) {
  struct Case {
    std::string_view document;
    std::string_view error;
    std::string_view commandId;
    std::string_view commandType;
  };
  // The first case fails on the second of three commands: the error names c2, and the equally
  // unknown type of c3 is never reported. The second case fails inside the creator. In the third,
  // the command without an ID is built and the one after it fails, so the message has nothing
  // between "command " and the colon.
  const Case cases[] = {
      {R"({"commands":[{"id":"c1","type":"click"},{"id":"c2","type":"Click"},{"id":"c3","type":"nope"}]})",
       "failed to create command c2: unknown command type: Click", "c2", "Click"},
      {R"({"commands":[{"id":"c1","type":"click"},{"id":"b1","type":"broken"}]})",
       "failed to create command b1: invalid broken command properties: required property missing: x", "b1", "broken"},
      {R"({"commands":[{"type":"wait"},{"type":""}]})", "failed to create command : unknown command type: ", "", ""},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so that failed[0] below belongs to this case. The logger has
    // to be replaced as well, because it still writes to the old recorder.
    writer_ = std::make_shared<RecordingWriter>();
    logger_ = internal::utils::Logger({writer_}, internal::utils::Level::kTrace);
    auto commands = Convert(c.document);
    ASSERT_FALSE(commands.has_value()) << c.document;
    EXPECT_EQ(commands.error().What(), c.error);
    ASSERT_NE(commands.error().Cause(), nullptr);
    auto failed = writer_->WithMessage("Failed to create command");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed[0].level, internal::utils::Level::kError);
    EXPECT_EQ(failed[0].Field("commandId"), c.commandId);
    EXPECT_EQ(failed[0].Field("commandType"), c.commandType);
    // The log field holds the bare cause, while the returned error adds the "failed to create
    // command" prefix. The ID is not lost in the log, as it has a field of its own.
    EXPECT_EQ(failed[0].Field("error"), commands.error().Cause()->What());
    // The closing line is reserved for full success; commands built before the failure do not
    // bring it about.
    EXPECT_FALSE(writer_->Has("Commands converted successfully"));
  }
}

TEST_F(ConvertCommandsTest, LogLines) {
  auto commands = Convert(R"({"commands":[
      {"id":"a","type":"wait","name":"Pause","properties":[{"name":"duration"}]},
      {"id":"b","type":"label","name":"Start","error_config":{"action":"skip","max_retries":2}}]})");
  ASSERT_TRUE(commands.has_value()) << commands.error().What();
  std::vector<std::string> messages;
  for (const auto& line : writer_->Records()) messages.push_back(line.message);
  // Fixes the full sequence: one opening line, three lines for each of the two commands and one
  // closing line. The line about error settings comes before the creation line.
  EXPECT_THAT(messages, ::testing::ElementsAre("Converting command DTOs to commands", "Using default error config",
                                               "Creating command", "Command created successfully",
                                               "Command has custom error config", "Creating command",
                                               "Command created successfully", "Commands converted successfully"));
  auto lines = writer_->Records();
  using internal::utils::Level;
  using ::testing::Pair;
  using ::testing::UnorderedElementsAre;
  // The recorder returns numbers as text, hence "2". UnorderedElementsAre ignores the order of
  // fields but rejects additional ones.
  EXPECT_THAT(lines[0].fields, UnorderedElementsAre(Pair("commandCount", "2")));
  EXPECT_EQ(lines[1].level, Level::kTrace);
  EXPECT_THAT(lines[1].fields, UnorderedElementsAre(Pair("commandId", "a")));
  EXPECT_EQ(lines[2].level, Level::kDebug);
  // Counts the properties in the document record; "duration" has no type or source and still
  // counts.
  EXPECT_THAT(lines[2].fields, UnorderedElementsAre(Pair("commandId", "a"), Pair("commandType", "wait"),
                                                    Pair("commandName", "Pause"), Pair("propertyCount", "1")));
  EXPECT_EQ(lines[3].level, Level::kTrace);
  EXPECT_THAT(lines[3].fields, UnorderedElementsAre(Pair("commandId", "a"), Pair("index", "0")));
  EXPECT_EQ(lines[4].level, Level::kDebug);
  // The action "skip" passes through as written, since the conversion does not check action names.
  EXPECT_THAT(lines[4].fields,
              UnorderedElementsAre(Pair("commandId", "b"), Pair("errorAction", "skip"), Pair("maxRetries", "2")));
  // The index counts from zero, so the second command has 1, while the count in the closing line
  // is 2.
  EXPECT_THAT(lines[6].fields, UnorderedElementsAre(Pair("commandId", "b"), Pair("index", "1")));
  EXPECT_THAT(lines[7].fields, UnorderedElementsAre(Pair("convertedCount", "2")));
}

// A document as the server writes it, decoded and converted whole.
TEST_F(ConvertCommandsTest, ServerDocumentEndToEnd) {
  // Command IDs are strings while the macro and asset IDs are numbers. The raw string ends at the
  // first closing parenthesis followed directly by a quote, so text added here must not contain
  // that pair.
  constexpr std::string_view kDocument = R"({
    "id": 311,
    "name": "Daily rewards",
    "description": "Collects the daily reward",
    "target_device": "mobile",
    "commands": [
      {"id": "1001", "type": "label", "name": "Start", "properties": []},
      {"id": "1002", "type": "find_object", "name": "Find reward",
       "properties": [
         {"name": "templatePath", "type": "image",
          "resolver_context": {"source_type": "static", "value": "55"}},
         {"name": "threshold", "type": "float",
          "resolver_context": {"source_type": "static", "value": 0.85}},
         {"name": "clickOnFound", "type": "boolean",
          "resolver_context": {"source_type": "static", "value": true}}],
       "error_config": {"action": "stop", "target_command_id": "", "max_retries": 2, "retry_delay": 1000}},
      {"id": "1003", "type": "jump_if", "name": "Found?",
       "properties": [
         {"name": "condition", "type": "string",
          "resolver_context": {"source_type": "reference", "target_block_id": "1002", "property_path": "found"}},
         {"name": "targetLabel", "type": "string",
          "resolver_context": {"source_type": "static", "value": "1001"}}]},
      {"id": "1004", "type": "subroutineCall", "name": "Close popups",
       "properties": [
         {"name": "subroutineId", "type": "string",
          "resolver_context": {"source_type": "static", "value": "12"}}],
       "inputValues": [
         {"id": "in_1", "name": "attempts",
          "properties": [{"name": "value", "type": "number",
                          "resolver_context": {"source_type": "static", "value": 3}}]},
         {"id": "in_2", "name": "origin",
          "properties": [{"name": "value", "type": "string",
                          "resolver_context": {"source_type": "reference", "target_block_id": "1002",
                                               "property_path": "x"}}]}]}
    ],
    "assets": [
      {"id": 55, "name": "reward.png", "url": "https://cdn.example.test/55.png",
       "hash": "9e107d9d372bb6826bd81d3542a419d6"}
    ],
    "subroutines": {
      "12": [
        {"id": "2001", "type": "click", "name": "Tap close",
         "properties": [
           {"name": "x", "type": "number", "resolver_context": {"source_type": "argument", "property_path": "attempts"}},
           {"name": "y", "type": "number", "resolver_context": {"source_type": "static", "value": 40}}]},
        {"id": "2002", "type": "wait", "name": "Settle",
         "properties": [{"name": "duration", "type": "number",
                         "resolver_context": {"source_type": "variable", "property_path": "delay"}}]}
      ]
    }
  })";
  auto macro = DecodeMacro(kDocument);
  ASSERT_TRUE(macro.has_value()) << macro.error().What();
  EXPECT_EQ(macro->Name, "Daily rewards");
  EXPECT_EQ(macro->Description, "Collects the daily reward");
  // The document calls this field "target_device".
  EXPECT_EQ(macro->DeviceType, "mobile");
  ASSERT_EQ(macro->Assets.size(), 1u);
  // The asset ID is the integer 55, whereas the templatePath property that names the same number
  // holds the string "55"; neither is converted to the other's kind.
  EXPECT_EQ(macro->Assets[0].ID, 55);
  EXPECT_EQ(macro->Assets[0].URL, "https://cdn.example.test/55.png");
  EXPECT_EQ(macro->Assets[0].Hash, "9e107d9d372bb6826bd81d3542a419d6");

  // Converts the top-level list alone. The subroutine's commands are a separate list, converted
  // further down by a call of its own.
  auto main = ConvertCommands(macro->Commands, logger_, registry_);
  ASSERT_TRUE(main.has_value()) << main.error().What();
  ASSERT_EQ(main->size(), 4u);
  // The local name types does not get in the way of types::ErrorConfig below, because a name in
  // front of :: is looked up only among namespaces, types and templates.
  std::vector<std::string> ids, types;
  for (const auto& command : *main) {
    ids.push_back(command->ID());
    types.push_back(Of(command).type);
  }
  EXPECT_THAT(ids, ::testing::ElementsAre("1001", "1002", "1003", "1004"));
  EXPECT_THAT(types, ::testing::ElementsAre("label", "find_object", "jump_if", "subroutineCall"));

  const Received& find = Of((*main)[1]);
  EXPECT_EQ(find.name, "Find reward");
  // The string, the fraction and the boolean each keep their own kind. The string "55" in
  // particular must not become a number.
  EXPECT_EQ(*find.properties,
            (std::vector<RawProperty>{MakeRawProperty("templatePath", "image", "static", Value("55")),
                                      MakeRawProperty("threshold", "float", "static", Value(0.85)),
                                      MakeRawProperty("clickOnFound", "boolean", "static", Value(true))}));
  // The settings block takes effect with 2 retries, but its retry_delay of 1000 is again read as a
  // zero interval.
  EXPECT_EQ(find.error_config, (types::ErrorConfig{"stop", "", 2, std::chrono::nanoseconds(0)}));

  const Received& jump = Of((*main)[2]);
  // A reference carries the ID of the source command and the name of the value wanted from it. It
  // is passed on as it stands, so no lookup of command 1002 takes place here.
  EXPECT_EQ(jump.properties->at(0), MakeRawProperty("condition", "string", "reference", Value(), "1002", "found"));
  // This record has no error settings, so the result must equal a default-constructed config.
  EXPECT_EQ(jump.error_config, types::ErrorConfig{});

  const Received& call = Of((*main)[3]);
  EXPECT_EQ(*call.properties,
            (std::vector<RawProperty>{MakeRawProperty("subroutineId", "string", "static", Value("12"))}));
  // Both arguments call their property "value". They stay apart because each argument has a
  // property list of its own, one with a static 3 and one with a reference to command 1002.
  EXPECT_EQ(
      call.input_values,
      (RawInputValues{MakeRawInputValue("in_1", "attempts", {MakeRawProperty("value", "number", "static", Value(3.0))}),
                      MakeRawInputValue("in_2", "origin",
                                        {MakeRawProperty("value", "string", "reference", Value(), "1002", "x")})}));

  ASSERT_EQ(macro->Subroutines.size(), 1u);
  // The key is the same string the call command holds in its subroutineId property. The conversion
  // does not link the two; the test picks the list by hand.
  auto sub = ConvertCommands(macro->Subroutines.at("12"), logger_, registry_);
  ASSERT_TRUE(sub.has_value()) << sub.error().What();
  ASSERT_EQ(sub->size(), 2u);
  // An argument source names the caller's argument in property_path and leaves the block ID empty:
  // "attempts" is the name given to in_1 above. The value 3 is not filled in during conversion.
  EXPECT_EQ(*Of((*sub)[0]).properties,
            (std::vector<RawProperty>{MakeRawProperty("x", "number", "argument", Value(), "", "attempts"),
                                      MakeRawProperty("y", "number", "static", Value(40.0))}));
  // A variable source has the same shape, with the variable's name as the path and neither a block
  // ID nor a value.
  EXPECT_EQ(*Of((*sub)[1]).properties,
            (std::vector<RawProperty>{MakeRawProperty("duration", "number", "variable", Value(), "", "delay")}));
}

}  // namespace
}  // namespace macro
