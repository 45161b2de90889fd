// Checks that several command kinds' tests share, on the skeleton every
// kind is built on.
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/atomic/testing/run_context.h"
#include "pkg/types/property.h"

namespace atomic::testing {

// Parameters that do not resolve: Validate fails with `error`, its last line
// `line`, and keeps nothing; Execute then fails with the same error, its
// last line `executeLine` followed by the error, and the device is left
// alone.
template <typename Command>
void ExpectRefused(Command& cmd, RunContext& run, const std::string& error, const std::string& line,
                   const std::string& executeLine) {
  auto valid = cmd.Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), error);
  EXPECT_EQ(run.Lines().back(), line);
  EXPECT_FALSE(cmd.HasResolvedParams());

  auto result = cmd.Execute(run.ctx);
  ASSERT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), error);
  EXPECT_EQ(run.Lines().back(), executeLine + error);
  EXPECT_THAT(run.device->Calls(), ::testing::IsEmpty());
}

// One row of a kind's property table.
struct DefinitionRow {
  std::string name, type;
  bool required;
  types::Value def;
  std::vector<std::string> sources;
};

inline void ExpectDefinitions(const std::vector<types::PropertyDefinition>& got,
                              const std::vector<DefinitionRow>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].Name, want[i].name);
    EXPECT_EQ(got[i].ValueType, want[i].type);
    EXPECT_EQ(got[i].Required, want[i].required);
    EXPECT_EQ(got[i].DefaultValue, want[i].def);
    EXPECT_EQ(got[i].AllowedSources, want[i].sources);
  }
}

}  // namespace atomic::testing
