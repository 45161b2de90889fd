// Helpers for this folder's tests: a temporary folder, scoped environment
// variables, file reading and writing, a folder's names and a text's lines.
#pragma once

#include "base/testing/env.h"
#include "base/testing/files.h"

namespace internal::utils::testing {

using base::testing::TempDir;
using base::testing::ScopedEnv;
using base::testing::ReadAll;
using base::testing::ReadFile;
using base::testing::WriteFile;
using base::testing::ListDir;
using base::testing::SplitLines;

}  // namespace internal::utils::testing
