// The macro under edit while the UI's calls overlap: opens, validation
// requests and block edits from several threads lose no edit and never see
// half of one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "services/blocks/block_type.h"
#include "services/macro_service.h"
#include "services/standin_rig.h"

namespace services {
namespace {

TEST(MacroServiceConcurrencyTest, OpensValidationsAndEditsOverlap) {
  testing::StandinRig rig;
  MacroServiceOptions options;
  options.client = [&rig] { return rig.client(); };
  options.logger = [&rig] { return rig.log().Logger(); };
  MacroService service(options);
  service.SetContext(rig.ui());

  auto created = rig.harness().Api("POST", "/api/macros/",
                                   dto::Json{{"name", "Daily"}, {"description", ""}, {"target_device", "mobile"}},
                                   rig.account().access_token);
  ASSERT_EQ(created.status, 201) << created.body;
  const uint32_t id = created.json["id"].get<uint32_t>();
  ASSERT_TRUE(service.GetMacro(id));

  constexpr int kEditors = 3;
  constexpr int kEditsEach = 4;
  std::atomic<int> failures{0};
  std::atomic<bool> editing{true};
  std::vector<std::thread> threads;
  for (int i = 0; i < kEditors; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < kEditsEach; ++n) {
        if (!service.AddMacroInputNode()) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    while (editing) {
      if (!service.GetMacro(id)) ++failures;
    }
  });
  threads.emplace_back([&] {
    while (editing) service.RequestValidationStatus();
  });
  threads.emplace_back([&] {
    while (editing) {
      // Every graph seen is whole: start and end are always there.
      auto graph = service.GetCurrentMacroBlocks();
      if (!graph || graph->Nodes.size() < 2) ++failures;
    }
  });
  for (int i = 0; i < kEditors; ++i) threads[i].join();
  editing = false;
  for (size_t i = kEditors; i < threads.size(); ++i) threads[i].join();

  EXPECT_EQ(failures.load(), 0);
  auto reopened = service.GetMacro(id);
  ASSERT_TRUE(reopened) << reopened.error().What();
  auto graph = getParsedBlocks(reopened->Blocks);
  ASSERT_TRUE(graph) << graph.error().What();
  int inputs = 0;
  for (const auto& node : graph->Nodes) inputs += node.Type == blocks::kBlockCreateInput ? 1 : 0;
  EXPECT_EQ(inputs, kEditors * kEditsEach);
  EXPECT_FALSE(rig.ui().Events(kEventValidationResult).empty());
}

}  // namespace
}  // namespace services
