// The four translation fixtures saved through the stand-in's API, fetched
// from "/api/macros/<id>/execute" and run by the process's device-run
// manager on a fake emulator behind the private real ADB server: the
// emulator must receive exactly the fixture's device commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/atomic/testing/vision.h"
#include "standin/testing/fixtures.h"
#include "standin/testing/harness.h"
#include "tests/e2e/runs.h"
#include "tests/e2e/world.h"

namespace standin {
namespace {

using testing::Answer;
using testing::Fixture;
using testing::Harness;

class TranslatedRunTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TranslatedRunTest, SendsTheFixturesDeviceCommands) {
  Harness h;
  testing::Account a = h.SignUp("runner@example.com");
  const std::string& token = a.access_token;
  Answer macro = h.Api("POST", "/api/macros/",
                       Json{{"name", "Run " + GetParam()}, {"description", ""}, {"target_device", "mobile"}}, token);
  ASSERT_EQ(macro.status, 201) << macro.body;
  const int64_t id = macro.json["id"].get<int64_t>();

  Fixture f;
  if (GetParam() == "subroutine") {
    Answer sub = h.Api("POST", fmt::format("/api/macros/{}/subroutines", id),
                       Json{{"name", "Tap at"}, {"description", ""}, {"ai_instructions", nullptr}}, token);
    ASSERT_EQ(sub.status, 201) << sub.body;
    const int64_t sub_id = sub.json["id"].get<int64_t>();
    ASSERT_EQ(h.Api("PUT", fmt::format("/api/macros/{}", sub_id),
                    Json{{"blocks", testing::TapSubroutine()}, {"name", "Tap at"}, {"description", ""}}, token)
                  .status,
              200);
    f = testing::Subroutine(static_cast<uint64_t>(sub_id));
  } else if (GetParam() == "linear") {
    f = testing::Linear();
  } else if (GetParam() == "loops") {
    f = testing::Loops();
  } else {
    f = testing::Conditional();
  }
  ASSERT_EQ(h.Api("PUT", fmt::format("/api/macros/{}", id),
                  Json{{"blocks", f.blocks}, {"name", "Run " + GetParam()}, {"description", ""}}, token)
                .status,
            200);

  Answer document = h.Api("GET", fmt::format("/api/macros/{}/execute", id), nullptr, token);
  ASSERT_EQ(document.status, 200) << document.body;
  EXPECT_EQ(document.json["id"], id);

  e2e::EmulatorRun run(atomic::testing::Screen(atomic::testing::ButtonTemplate(), {}));
  ASSERT_TRUE(run.Start(document.body));
  ASSERT_TRUE(run.WaitEnd("stopped"));
  EXPECT_EQ(run.LastError(), std::nullopt) << run.LastError()->What();
  EXPECT_EQ(run.Inputs(), f.inputs);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TranslatedRunTest, ::testing::Values("linear", "loops", "conditional", "subroutine"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace standin
