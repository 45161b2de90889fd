// The graph -> macro document translation: the fixtures' documents decode
// and convert into engine commands, the control-flow shapes, assets, input
// defaults, and the refusals of broken graphs.
#include "standin/translate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/utils/logger.h"
#include "pkg/macro/convert.h"
#include "pkg/macro/macro_dto.h"
#include "standin/testing/fixtures.h"

namespace standin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace standin::testing;

std::optional<AssetRecord> NoAssets(int64_t) { return std::nullopt; }

MacroGraph Graph(const Json& blocks, std::vector<SubroutineGraph> subs = {}) {
  MacroGraph g;
  g.id = 7;
  g.name = "Fixture";
  g.description = "d";
  g.target_device = "mobile";
  g.blocks = blocks;
  g.subroutines = std::move(subs);
  return g;
}

std::vector<std::string> Shape(const Json& commands) {
  std::vector<std::string> out;
  for (const Json& c : commands) out.push_back(c["type"].get<std::string>() + ":" + c["id"].get<std::string>());
  return out;
}

// Decodes as the engine does and builds every command through its registry.
void ExpectEngineAccepts(const Json& document) {
  auto dto = macro::DecodeMacro(document.dump());
  ASSERT_TRUE(dto) << dto.error().What();
  internal::utils::Logger logger({}, internal::utils::Level::kError);
  auto main = macro::ConvertCommands(dto->Commands, logger);
  EXPECT_TRUE(main) << main.error().What();
  for (const auto& [key, list] : dto->Subroutines) {
    auto sub = macro::ConvertCommands(list, logger);
    EXPECT_TRUE(sub) << key << ": " << sub.error().What();
  }
}

TEST(TranslateTest, EveryFixtureBecomesADocumentTheEngineAccepts) {
  for (const Fixture& f : {Linear(), Loops(), Conditional(), Subroutine(31)}) {
    SCOPED_TRACE(f.name);
    std::vector<SubroutineGraph> subs;
    if (f.name == "subroutine") subs.push_back(SubroutineGraph{31, "Tap at", TapSubroutine()});
    auto doc = TranslateMacro(Graph(f.blocks, subs), NoAssets);
    ASSERT_TRUE(doc) << doc.error().What();
    for (const char* key : {"name", "description", "target_device", "commands", "assets", "subroutines", "id"}) {
      EXPECT_TRUE(doc->contains(key)) << key;
    }
    EXPECT_EQ((*doc)["id"], 7);
    ExpectEngineAccepts(*doc);
  }
}

TEST(TranslateTest, ALinearMacroIsItsBlocksInChainOrder) {
  auto doc = TranslateMacro(Graph(Linear().blocks), NoAssets);
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_THAT(Shape((*doc)["commands"]),
              ElementsAre("click:a", "key_press:k", "wait:w", "swipe:s", "capture_screenshot:shot", "click:b"));
  const Json& click = (*doc)["commands"][0];
  EXPECT_EQ(click["name"], "Tap a");
  EXPECT_EQ(click["properties"][0],
            Json::parse(R"({"name":"x","type":"number","resolver_context":{"source_type":"static","value":10}})"));
  EXPECT_EQ(click["error_config"], Json::parse(R"({"action":"stop"})"));
}

TEST(TranslateTest, ConditionalsBecomeTestsLabelsAndJumps) {
  auto doc = TranslateMacro(Graph(Conditional().blocks), NoAssets);
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_THAT(Shape((*doc)["commands"]),
              ElementsAre("create_variable:var-x", "jump_if:r1-test", "jump_if:r2-test", "jump_to:c", "label:r1",
                          "click:one", "jump_to:r1-done", "label:r2", "click:two", "jump_if:n1-test", "jump_to:n",
                          "label:n1", "jump_to:n1-done", "label:nd", "click:inner", "label:n-end", "jump_to:r2-done",
                          "label:d", "click:three", "label:c-end", "click:after"));
  // A rule's variable is read as the variable block's value.
  const Json& test = (*doc)["commands"][1];
  EXPECT_EQ(test["properties"][0]["resolver_context"],
            Json::parse(R"({"source_type":"reference","target_block_id":"var-x","property_path":"value"})"));
  EXPECT_EQ(
      test["properties"][3],
      Json::parse(
          R"({"name":"target_block_id","type":"string","resolver_context":{"source_type":"static","value":"r1"}})"));
  EXPECT_FALSE(test.contains("error_config"));
}

TEST(TranslateTest, LoopsBecomeCountersLabelsAndJumpsBack) {
  auto doc = TranslateMacro(Graph(Loops().blocks), NoAssets);
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_THAT(
      Shape((*doc)["commands"]),
      ElementsAre("create_variable:var-k", "create_variable:var-n", "createVariable:L1", "label:L1-start",
                  "variable_operation:inc-k", "jump_if:skip", "click:t1", "label:L1-next", "incrementVariable:L1-count",
                  "jump_if:L1-repeat", "label:L1-end", "label:L2-start", "click:t2", "variable_operation:inc-n",
                  "jump_if:leave", "jump_to:again", "label:L2-next", "jump_to:L2-repeat", "label:L2-end",
                  "label:L3-start", "click:t3", "jump_to:out", "label:L3-next", "jump_to:L3-repeat", "label:L3-end"));
  const Json& commands = (*doc)["commands"];
  // The variable an operation changes is named, not read.
  EXPECT_EQ(commands[4]["properties"][1]["resolver_context"],
            Json::parse(R"({"source_type":"variable","target_block_id":"var-k","property_path":"var-k"})"));
  EXPECT_EQ(commands[5]["properties"][3]["resolver_context"]["value"], "L1-next");  // start over
  EXPECT_EQ(commands[9]["properties"][2]["resolver_context"]["value"], 3);          // three rounds
  EXPECT_EQ(commands[14]["properties"][3]["resolver_context"]["value"], "L2-end");  // exit test
  EXPECT_EQ(commands[21]["properties"][0]["resolver_context"]["value"], "L3-end");  // plain exit
}

TEST(TranslateTest, SubroutinesAreListsOfTheirOwnAndCallsCarryEveryInput) {
  auto doc = TranslateMacro(Graph(Subroutine(31).blocks, {SubroutineGraph{31, "Tap at", TapSubroutine()}}), NoAssets);
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_THAT(Shape((*doc)["subroutines"]["31"]), ElementsAre("click:tap"));
  EXPECT_EQ((*doc)["subroutines"]["31"][0]["properties"][0]["resolver_context"],
            Json::parse(R"({"source_type":"argument","target_block_id":"input-a","property_path":"x"})"));
  const Json& call = (*doc)["commands"][1];
  EXPECT_EQ(call["type"], "subroutineCall");
  EXPECT_EQ(call["properties"][0]["resolver_context"]["value"], 31);
  EXPECT_EQ(call["inputValues"], Json::parse(R"([{"id":"input-a","name":"Point","properties":[
      {"name":"x","type":"number","resolver_context":{"source_type":"static","value":30}},
      {"name":"y","type":"number","resolver_context":{"source_type":"static","value":9}}]}])"));
  EXPECT_EQ((*doc)["commands"][2]["inputValues"][0]["properties"][0]["resolver_context"]["target_block_id"], "var-v");
}

TEST(TranslateTest, TheMainProgramReadsItsInputsDefaults) {
  GraphBuilder g;
  g.Node(
       "input-m", "create_input", "Input 1", nullptr,
       Json{{"properties", Json::array({{{"id", "p"}, {"name", "value"}, {"type", "number"}, {"defaultValue", 12}}})}})
      .Node("tap", "click", "Tap",
            Exec("Tap", "click", Json::array({FromInput("x", "input-m", "value"), Static("y", "number", 1)})))
      .Edge("input-m", "start")
      .Chain({"start", "tap", "end"});
  auto doc = TranslateMacro(Graph(g.Blocks()), NoAssets);
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_EQ((*doc)["commands"][0]["properties"][0]["resolver_context"],
            Json::parse(R"({"source_type":"static","value":12})"));
}

TEST(TranslateTest, TemplateImagesBecomeAssetsOnce) {
  GraphBuilder g;
  auto find = [] {
    return Exec("Find", "find_object",
                Json::array({Static("confidenceThreshold", "number", 0.8),
                             Json{{"name", "imageSource"},
                                  {"type", "image"},
                                  {"resolver_context", Context("static", nullptr, nullptr, "image")}},
                             Static("captureInterval", "number", nullptr), Static("templatePath", "image", 12)}));
  };
  g.Node("f1", "find_object", "Find", find())
      .Node("f2", "find_object", "Find", find())
      .Chain({"start", "f1", "f2", "end"});
  auto doc = TranslateMacro(Graph(g.Blocks()), [](int64_t id) -> std::optional<AssetRecord> {
    if (id != 12) return std::nullopt;
    return AssetRecord{"Button", "https://127.0.0.1:1/files/x/button.png", "0123abcd"};
  });
  ASSERT_TRUE(doc) << doc.error().What();
  EXPECT_EQ(
      (*doc)["assets"],
      Json::parse(R"([{"id":12,"name":"Button","url":"https://127.0.0.1:1/files/x/button.png","hash":"0123abcd"}])"));
  const Json& props = (*doc)["commands"][0]["properties"];
  // Static nulls are left to the engine's defaults; the template is named by its identifier.
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[1],
            Json::parse(
                R"({"name":"templatePath","type":"string","resolver_context":{"source_type":"static","value":"12"}})"));
  ExpectEngineAccepts(*doc);
}

TEST(TranslateTest, BrokenGraphsAreRefusedNamingTheBlock) {
  struct Case {
    std::string name;
    Json blocks;
    std::string message;
  };
  std::vector<Case> cases;
  {
    GraphBuilder g;
    g.Click("a", 1, 1).Edge("start", "a");
    cases.push_back({"chain without end", g.Blocks(), "no edge leaves block \"Tap a\" (a)"});
  }
  {
    GraphBuilder g;
    g.Node("w", "wait", "Pause").Chain({"start", "w", "end"});
    cases.push_back({"no execution settings", g.Blocks(), "block \"Pause\" (w) has no execution settings"});
  }
  {
    GraphBuilder g;
    g.Node("x", "loop_break", "Exit Loop").Chain({"start", "x", "end"});
    cases.push_back({"exit outside a loop", g.Blocks(), "block \"Exit Loop\" (x) lies outside a loop"});
  }
  {
    GraphBuilder g;
    g.Node("s", "subroutine", "Call", nullptr, Json{{"subroutineId", 99}}).Chain({"start", "s", "end"});
    cases.push_back({"unknown subroutine", g.Blocks(), "calls the subroutine 99, which the macro does not have"});
  }
  {
    GraphBuilder g;
    g.Click("a", 1, 1).Click("b", 2, 2).Chain({"start", "a", "b", "a"});
    cases.push_back({"cycle", g.Blocks(), "block \"Tap a\" (a) is reached twice"});
  }
  {
    GraphBuilder g;
    g.Loop("L", nullptr).Chain({"start", "L", "end"}).Edge("L-start", "L-end");
    Json blocks = g.Blocks();
    blocks["nodes"][2]["data"]["executionConfig"]["properties"][0]["resolver_context"]["value"] = "counter";
    cases.push_back({"counter without count", blocks, "block \"Loop\" (L) counts to no whole number"});
  }
  {
    GraphBuilder g;
    g.Node("f", "find_object", "Find", Exec("Find", "find_object", Json::array({Static("templatePath", "image", 5)})))
        .Chain({"start", "f", "end"});
    cases.push_back({"missing image", g.Blocks(),
                     "block \"Find\" (f) uses the template image 5, which is not in the image library"});
  }
  cases.push_back(
      {"no start", Json{{"nodes", Json::array()}, {"edges", Json::array()}}, "the graph has no start block"});
  cases.push_back({"nodes not a list", Json{{"nodes", "x"}}, "\"nodes\" is not a list"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = TranslateMacro(Graph(c.blocks), NoAssets);
    ASSERT_FALSE(doc);
    EXPECT_THAT(doc.error().What(), HasSubstr(c.message));
    EXPECT_THAT(doc.error().What(), HasSubstr("macro \"Fixture\""));
  }
}

}  // namespace
}  // namespace standin
