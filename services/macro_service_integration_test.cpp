// The macro editor service against the local stand-in of the maker's server.
#include "services/macro_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/json.h"
#include "services/bind.h"
#include "services/blocks/block_type.h"
#include "services/blocks/flow_json.h"
#include "services/standin_rig.h"

namespace services {
namespace {

using ::testing::ElementsAre;
using Json = dto::Json;

class MacroServiceTest : public ::testing::Test {
 protected:
  MacroServiceTest() : service_(Options()) { service_.SetContext(rig_.ui()); }

  MacroServiceOptions Options() {
    MacroServiceOptions o;
    o.client = [this] { return rig_.client(); };
    o.logger = [this] { return rig_.log().Logger(); };
    return o;
  }

  standin::testing::Answer Api(const std::string& method, const std::string& path, const Json& body = nullptr) {
    return rig_.harness().Api(method, path, body, rig_.account().access_token);
  }
  uint32_t NewMacro(const std::string& name) {
    auto a = Api("POST", "/api/macros/", Json{{"name", name}, {"description", "d"}, {"target_device", "mobile"}});
    EXPECT_EQ(a.status, 201) << a.body;
    return a.json.value("id", 0u);
  }
  uint64_t NewSub(uint32_t macro, const std::string& name) {
    auto a = Api("POST", "/api/macros/" + std::to_string(macro) + "/subroutines", Json{{"name", name}});
    EXPECT_EQ(a.status, 201) << a.body;
    return a.json.value("id", uint64_t{0});
  }
  void PutBlocks(uint64_t id, const std::string& name, const Json& blocks) {
    auto a =
        Api("PUT", "/api/macros/" + std::to_string(id), Json{{"blocks", blocks}, {"name", name}, {"description", ""}});
    ASSERT_EQ(a.status, 200) << a.body;
  }
  // A graph whose one block calls subroutine `sub`.
  static Json Calling(uint64_t sub) {
    ParsedBlocks g = InitialBlocks();
    blocks::FlowNode call;
    call.ID = "call";
    call.Type = std::string(blocks::kBlockSubroutine);
    call.Data.Branch = "root";
    call.Data.BlockConfig = types::ValueMap{{"subroutineId", types::Value(static_cast<double>(sub))}};
    g.Nodes.push_back(call);
    return BlocksObject(g.Nodes, g.Edges);
  }
  std::optional<webview::Json> LastSummary() {
    auto events = rig_.ui().Events(kEventValidationResult);
    if (events.empty()) return std::nullopt;
    return events.back().payload;
  }

  testing::StandinRig rig_;
  MacroService service_;
};

void ExpectInitial(const ParsedBlocks& g) {
  ASSERT_EQ(g.Nodes.size(), 2u);
  EXPECT_EQ(g.Nodes[0].ID, "start");
  EXPECT_EQ(g.Nodes[0].Data.Label, "Start");
  EXPECT_EQ(g.Nodes[1].ID, "end");
  EXPECT_EQ(g.Nodes[1].Data.Label, "End");
  ASSERT_EQ(g.Edges.size(), 1u);
  EXPECT_EQ(g.Edges[0].ID, "start-end");
  EXPECT_EQ(g.Edges[0].Type, "edge-with-button");
}

TEST(MacroServiceGraphTest, InitialGraphJson) {
  const Json expected = Json::parse(R"({"nodes": [
      {"id": "start", "type": "start", "position": {"x": 0, "y": 0}, "data": {"label": "Start", "branch": "root"}},
      {"id": "end", "type": "end", "position": {"x": 0, "y": 0}, "data": {"label": "End", "branch": "root"}}],
    "edges": [{"id": "start-end", "source": "start", "target": "end", "type": "edge-with-button",
      "markerEnd": {"type": "arrowclosed", "color": "#9d3cff"}, "className": "stroke-primary-600",
      "style": {"stroke": "#9d3cff"}}]})");
  const ParsedBlocks initial = InitialBlocks();
  EXPECT_EQ(Json::parse(ToJson(initial).dump()), Json::parse(expected.dump()));
}

TEST(MacroServiceGraphTest, ValidateNodeRules) {
  struct Case {
    const char* name;
    std::string type;
    std::optional<types::ValueMap> config;
    bool valid;
  } cases[] = {
      {"always valid type", "loop_start", std::nullopt, true},
      {"no settings", "click", std::nullopt, false},
      {"isValid false alone", "click", types::ValueMap{{"isValid", false}}, false},
      {"isValid true wins", "click", types::ValueMap{{"isValid", true}}, true},
      {"one key without isValid", "click", types::ValueMap{{"label", "x"}}, false},
      {"non-boolean isValid is ignored", "click", types::ValueMap{{"isValid", "yes"}}, false},
  };
  for (const Case& c : cases) {
    blocks::FlowNode node;
    node.Type = c.type;
    node.Data.BlockConfig = c.config;
    EXPECT_EQ(validateNode(node), c.valid) << c.name;
  }
}

TEST(MacroServiceGraphTest, ParsedBlocksReading) {
  EXPECT_TRUE(getParsedBlocks(Json()).value().Nodes.empty());
  EXPECT_FALSE(getParsedBlocks(Json::parse(R"({"nodes": "text"})")));
  auto kept = getParsedBlocks(Json::parse(R"({"nodes": [{"id": "a", "type": "wait", "extra": 1}], "other": 2})"));
  ASSERT_TRUE(kept) << kept.error().What();
  ASSERT_EQ(kept->Nodes.size(), 1u);
  EXPECT_EQ(kept->Nodes[0].ID, "a");
}

// Stored graphs that open as the initial graph, without a save.
TEST_F(MacroServiceTest, OpeningUnusableGraphsGivesTheInitialGraphWithoutSaving) {
  const uint32_t id = NewMacro("Daily");
  const uint64_t sub = NewSub(id, "Gather");
  struct Case {
    const char* name;
    Json blocks;
  } cases[] = {
      {"null", Json()},
      {"no nodes", Json::parse(R"({"nodes": [], "edges": []})")},
      {"nodes as text", Json::parse(R"({"nodes": "text", "edges": []})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.server().ClearFaults();
    Json answer = Json::parse(Api("GET", "/api/macros/" + std::to_string(id)).body);
    answer["blocks"] = c.blocks;
    answer["subroutines"][0]["blocks"] = c.blocks;
    rig_.server().AddFault({"GET", "/api/macros/" + std::to_string(id), 200, answer.dump()});
    rig_.server().ClearRequests();
    auto macro = service_.GetMacro(id);
    ASSERT_TRUE(macro) << macro.error().What();
    ExpectInitial(getParsedBlocks(macro->Blocks).value());
    ASSERT_EQ(macro->Subroutines.size(), 1u);
    EXPECT_EQ(macro->Subroutines[0].ID, sub);
    ExpectInitial(getParsedBlocks(macro->Subroutines[0].Blocks).value());
    ExpectInitial(service_.GetCurrentMacroBlocks().value());
    EXPECT_TRUE(rig_.Seen("PUT", "/api/").empty());
  }
}

TEST_F(MacroServiceTest, InsertionOnStartEndSavesAndReportsValidity) {
  const uint32_t id = NewMacro("Daily");
  ASSERT_TRUE(service_.GetMacro(id));
  const blocks::FlowEdge edge = InitialBlocks().Edges[0];
  rig_.server().ClearRequests();
  // A new "open_app" block has no app name yet: not valid.
  auto added = service_.AddMacroBlock("open_app", edge, {});
  ASSERT_TRUE(added) << added.error().What();

  auto puts = rig_.Seen("PUT", "/api/macros/" + std::to_string(id));
  ASSERT_EQ(puts.size(), 1u);
  Json body = Json::parse(puts[0].body);
  ASSERT_TRUE(body.contains("blocks"));
  EXPECT_EQ(body["blocks"].size(), 2u);  // exactly "nodes" and "edges"
  EXPECT_EQ(body["blocks"]["nodes"].size(), 3u);
  EXPECT_EQ(body["blocks"]["edges"].size(), 2u);
  EXPECT_EQ(body["name"], "Daily");

  auto summary = LastSummary();
  ASSERT_TRUE(summary && summary->is_object());
  EXPECT_EQ((*summary)["mainMacro"], false);
  EXPECT_EQ((*summary)["allValid"], false);

  // The edit is on the server: it is there after a restart, and its
  // translation carries the new block.
  rig_.Restart();
  auto reopened = service_.GetMacro(id);
  ASSERT_TRUE(reopened) << reopened.error().What();
  EXPECT_EQ(getParsedBlocks(reopened->Blocks).value().Nodes.size(), 3u);
  auto translated = service_.GetTranslatedMacro(id);
  ASSERT_TRUE(translated) << translated.error().What();
  EXPECT_EQ(translated->ID, id);
}

TEST_F(MacroServiceTest, LoopGroupGraphIsValid) {
  const uint32_t id = NewMacro("Daily");
  ASSERT_TRUE(service_.GetMacro(id));
  ASSERT_TRUE(service_.AddMacroBlock("loop", InitialBlocks().Edges[0], {}));
  auto summary = LastSummary();
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["mainMacro"], true);
  EXPECT_EQ((*summary)["allValid"], true);
}

TEST_F(MacroServiceTest, RefusedSaveFailsTheEditAndKeepsTheGraph) {
  const uint32_t id = NewMacro("Daily");
  const uint64_t sub = NewSub(id, "Gather");
  ASSERT_TRUE(service_.GetMacro(id));
  ASSERT_TRUE(service_.GetSubRoutineBlocks(sub));
  rig_.server().AddFault({"PUT", "/api/macros/[0-9]+", 500, R"({"message":"disk full"})"});
  const size_t events = rig_.ui().Events(kEventValidationResult).size();

  auto main = service_.AddMacroBlock("click", InitialBlocks().Edges[0], {});
  ASSERT_FALSE(main);
  EXPECT_EQ(main.error().What(), R"({"message":"disk full"})");
  ExpectInitial(service_.GetCurrentMacroBlocks().value());

  auto inside = service_.AddSubRoutineBlock(sub, "wait", InitialBlocks().Edges[0], {});
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().What(), R"({"message":"disk full"})");
  rig_.server().ClearFaults();
  // The server still holds no nodes for it: the reload opens the initial graph.
  ExpectInitial(service_.GetSubRoutineBlocks(sub).value());
  EXPECT_EQ(rig_.ui().Events(kEventValidationResult).size(), events);
}

TEST_F(MacroServiceTest, SubroutineEditsSaveUnderTheSubroutinesId) {
  const uint32_t id = NewMacro("Daily");
  const uint64_t sub = NewSub(id, "Gather");
  ASSERT_TRUE(service_.GetMacro(id));
  rig_.server().ClearRequests();
  auto added = service_.AddSubRoutineBlock(sub, "wait", InitialBlocks().Edges[0], {});
  ASSERT_TRUE(added) << added.error().What();
  auto puts = rig_.Seen("PUT", "/api/macros/" + std::to_string(sub));
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(Json::parse(puts[0].body)["name"], "Gather");
  auto graph = service_.GetSubRoutineBlocks(sub);
  ASSERT_TRUE(graph) << graph.error().What();
  EXPECT_EQ(graph->Nodes.size(), 3u);
  ASSERT_TRUE(service_.AddSubRoutineInputNode(sub));
  EXPECT_EQ(service_.GetSubRoutineBlocks(sub).value().Nodes.size(), 4u);
}

TEST_F(MacroServiceTest, SummaryHoldsExactlyTheMainTheSubroutinesAndAll) {
  const uint32_t id = NewMacro("Daily");
  const uint64_t first = NewSub(id, "Gather");
  const uint64_t second = NewSub(id, "Sell");
  ASSERT_TRUE(service_.GetMacro(id));
  ASSERT_TRUE(service_.AddSubRoutineBlock(second, "open_app", InitialBlocks().Edges[0], {}));
  service_.RequestValidationStatus();
  auto summary = LastSummary();
  ASSERT_TRUE(summary && summary->is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : summary->items()) keys.push_back(k);
  EXPECT_THAT(keys, ElementsAre("mainMacro", std::to_string(first), std::to_string(second), "allValid"));
  EXPECT_EQ((*summary)["mainMacro"], true);
  EXPECT_EQ((*summary)[std::to_string(first)], true);
  EXPECT_EQ((*summary)[std::to_string(second)], false);
  EXPECT_EQ((*summary)["allValid"], false);
}

TEST_F(MacroServiceTest, SubroutineNotFoundListsTheIds) {
  const uint32_t id = NewMacro("Daily");
  Json answer = Json::parse(Api("GET", "/api/macros/" + std::to_string(id)).body);
  answer["subroutines"] = Json::parse(R"([{"id": 3, "name": "a", "blocks": null}, {"id": 5, "name": "b"}])");
  rig_.server().AddFault({"GET", "/api/macros/" + std::to_string(id), 200, answer.dump()});
  ASSERT_TRUE(service_.GetMacro(id));
  auto missing = service_.GetSubRoutine(7);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "subroutine with id 7 not found, found ids: [3 5]");
  auto found = service_.GetSubRoutine(5);
  ASSERT_TRUE(found) << found.error().What();
  EXPECT_EQ(found->Name, "b");
}

TEST_F(MacroServiceTest, DeleteSubroutineTexts) {
  const uint32_t id = NewMacro("A");
  const uint64_t target = NewSub(id, "Target");
  const uint64_t other = NewSub(id, "B");
  PutBlocks(id, "A", Calling(target));
  PutBlocks(other, "B", Calling(target));
  ASSERT_TRUE(service_.GetMacro(id));

  auto used = service_.DeleteSubroutine(static_cast<uint32_t>(target));
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error().What(), "Cannot delete subroutine: it is being used by A, B");

  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string text;
  } cases[] = {
      {"message only", 400, R"({"message": "locked", "details": {}})", "Cannot delete subroutine: locked"},
      {"not JSON", 502, "gateway down", "gateway down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.server().ClearFaults();
    rig_.server().AddFault({"DELETE", "/api/macros/subroutines/[0-9]+", c.status, c.body});
    auto refused = service_.DeleteSubroutine(static_cast<uint32_t>(target));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().What(), c.text);
  }
  rig_.server().ClearFaults();
  EXPECT_TRUE(rig_.ui().Events(kEventSubroutineDeleted).empty());

  PutBlocks(id, "A", BlocksObject(InitialBlocks().Nodes, InitialBlocks().Edges));
  PutBlocks(other, "B", BlocksObject(InitialBlocks().Nodes, InitialBlocks().Edges));
  auto deleted = service_.DeleteSubroutine(static_cast<uint32_t>(target));
  ASSERT_TRUE(deleted) << deleted.error().What();
  EXPECT_EQ(rig_.ui().Events(kEventSubroutineDeleted).size(), 1u);
  auto summary = LastSummary();
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->contains(std::to_string(target)));
  EXPECT_TRUE(summary->contains(std::to_string(other)));
}

TEST_F(MacroServiceTest, CreateRenameAndUpdateSubroutines) {
  const uint32_t id = NewMacro("Daily");
  ASSERT_TRUE(service_.GetMacro(id));
  rig_.server().ClearRequests();
  dto::CreateSubroutineRequest create;
  create.MacroID = id;
  create.Name = "Gather";
  auto created = service_.CreateSubroutine(create);
  ASSERT_TRUE(created) << created.error().What();
  ExpectInitial(getParsedBlocks(created->Blocks).value());
  // The first graph is saved under the new subroutine's id.
  EXPECT_EQ(rig_.Seen("PUT", "/api/macros/" + std::to_string(created->ID)).size(), 1u);
  auto current = service_.GetCurrentMacro();
  ASSERT_TRUE(current);
  ASSERT_EQ(current->Subroutines.size(), 1u);

  auto renamed = service_.RenameSubroutine(static_cast<uint32_t>(created->ID), "Harvest");
  ASSERT_TRUE(renamed) << renamed.error().What();
  EXPECT_EQ(renamed->Name, "Harvest");
  EXPECT_EQ(rig_.ui().Events(kEventSubroutineRenamed).size(), 1u);
  EXPECT_EQ(service_.GetCurrentMacro()->Subroutines[0].Name, "Harvest");

  // UpdateSubRoutineBlocks changes nothing and sends nothing.
  rig_.server().ClearRequests();
  const auto before = service_.GetCurrentMacro();
  EXPECT_TRUE(service_.UpdateSubRoutineBlocks(created->ID, Json::parse(R"({"nodes": []})")));
  EXPECT_TRUE(rig_.server().Requests().empty());
  EXPECT_EQ(service_.GetCurrentMacro(), before);

  dto::UpdateMacroRequest update;
  update.Name = "Harvest";
  update.Description = "new";
  update.Blocks = Calling(created->ID);
  auto saved = service_.UpdateSubRoutine(created->ID, update);
  ASSERT_TRUE(saved) << saved.error().What();
  EXPECT_EQ(saved->ID, id);
  EXPECT_EQ(saved->Subroutines[0].Description, "new");
}

TEST_F(MacroServiceTest, WithoutAMacroUnderEdit) {
  EXPECT_FALSE(service_.GetCurrentMacro());
  EXPECT_FALSE(service_.GetCurrentMacroBlocks());
  EXPECT_FALSE(service_.AddMacroInputNode());
  EXPECT_FALSE(service_.GetSubRoutine(1));
  EXPECT_FALSE(service_.DeleteSubroutine(1));
  service_.UpdateValidationStatus();
  service_.InitializeSubroutineBlocksIfEmpty();
  EXPECT_TRUE(rig_.ui().Events(kEventValidationResult).empty());
  // A failed open keeps whatever was open.
  const uint32_t id = NewMacro("Daily");
  ASSERT_TRUE(service_.GetMacro(id));
  auto missing = service_.GetMacro(id + 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(service_.GetCurrentMacro()->ID, id);
  EXPECT_TRUE(rig_.log().Has("Error getting macro"));
}

TEST_F(MacroServiceTest, PassThroughsAndTheChat) {
  const uint32_t id = NewMacro("Daily");
  dto::GetMacrosDto filter;
  filter.Page = 1;
  filter.PageSize = 10;
  auto list = service_.ListMacros(filter);
  ASSERT_TRUE(list) << list.error().What();
  ASSERT_EQ(list->Rows.size(), 1u);
  EXPECT_FALSE(service_.ListMacroCategories().value().empty());

  dto::ChatWithMacroRequest chat;
  chat.MacroID = id;
  chat.Messages = {"what does it do?"};
  auto reply = service_.ChatWithMacro(chat);
  ASSERT_TRUE(reply) << reply.error().What();
  EXPECT_EQ(reply->Message, "This local server has no assistant: chat replies are not available here.");

  auto verdict = service_.ValidateMacroBlock("wait", types::ValueMap{});
  EXPECT_TRUE(verdict.contains("hasError"));

  ASSERT_TRUE(service_.DeleteMacro(id));
  EXPECT_FALSE(service_.DeleteMacro(id));
  EXPECT_TRUE(rig_.log().Has("Error deleting macro"));
}

TEST_F(MacroServiceTest, BoundOperationsDecodeTheirRecords) {
  UserImageService images;
  MarketplaceService market;
  Services services;
  services.macros = &service_;
  services.user_images = &images;
  services.marketplace = &market;
  App app;
  webview::Bridge bridge;
  BindAll(bridge, app, services);

  std::map<std::string, std::vector<std::string>> bound;
  for (const auto& op : bridge.Describe()) {
    bound[op["object"].get<std::string>()].push_back(op["name"].get<std::string>());
  }
  EXPECT_THAT(
      bound["MacroService"],
      ElementsAre("AddMacroBlock", "AddMacroInputNode", "AddSubRoutineBlock", "AddSubRoutineInputNode", "ChatWithMacro",
                  "CreateMacro", "CreateSubroutine", "DeleteMacro", "DeleteMacroBlock", "DeleteSubRoutineBlock",
                  "DeleteSubroutine", "GetCurrentMacro", "GetCurrentMacroBlocks", "GetMacro", "GetSubRoutine",
                  "GetSubRoutineBlocks", "GetTranslatedMacro", "InitializeSubroutineBlocksIfEmpty",
                  "ListMacroCategories", "ListMacros", "RenameSubroutine", "RequestValidationStatus", "SetContext",
                  "UpdateMacro", "UpdateMacroBlock", "UpdateSubRoutine", "UpdateSubRoutineBlock",
                  "UpdateSubRoutineBlocks", "UpdateValidationStatus", "ValidateMacroBlock"));
  EXPECT_THAT(bound["MarketplaceService"],
              ElementsAre("DeprecateVersion", "DownloadMacro", "GetMarketplaceItem", "GetVersion",
                          "ListMarketplaceItems", "ListVersions", "PublishMacro", "SetContext", "UnpublishMacro",
                          "UpdateMacro", "UpdatePublishedMacro"));
  EXPECT_THAT(bound["UserImageService"],
              ElementsAre("DeleteUserImageById", "GetUserImageById", "ListUserImages", "SelectImageAndUploadToLibrary",
                          "SetContext", "UploadImageToLibrary"));

  const uint32_t id = NewMacro("Daily");
  EXPECT_EQ(bridge.CallByName("MacroService.GetCurrentMacro", "[]").value(), webview::Json(nullptr));
  auto opened = bridge.CallByName("MacroService.GetMacro", "[" + std::to_string(id) + "]");
  ASSERT_TRUE(opened) << opened.error().What();
  EXPECT_EQ((*opened)["name"], "Daily");
  const std::string edge = ToJson(InitialBlocks()).at("edges").at(0).dump();
  auto added = bridge.CallByName("MacroService.AddMacroBlock", R"(["wait", )" + edge + R"(, null])");
  ASSERT_TRUE(added) << added.error().What();
  auto graph = bridge.CallByName("MacroService.GetCurrentMacroBlocks", "[]");
  ASSERT_TRUE(graph) << graph.error().What();
  EXPECT_EQ((*graph)["nodes"].size(), 3u);
  EXPECT_EQ((*graph)["edges"].size(), 2u);
  auto verdict = bridge.CallByName("MacroService.ValidateMacroBlock",
                                   R"(["wait", {"label": "Wait", "duration": 1000, "isValid": true}])");
  ASSERT_TRUE(verdict) << verdict.error().What();
  EXPECT_EQ((*verdict)["hasError"], false) << verdict->dump();
  auto bad = bridge.CallByName("MacroService.ListMacros", R"([[1, 2]])");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().What(), ::testing::HasSubstr("error parsing arguments"));
  auto refused =
      bridge.CallByName("UserImageService.UploadImageToLibrary", R"([{"name": "x", "image_path": "/etc/passwd"}])");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().What(), ::testing::HasSubstr(kImageNotPicked));
}

}  // namespace
}  // namespace services
