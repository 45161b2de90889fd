// Helpers for this folder's tests: a temporary folder, a scoped variable,
// file reading and a logger that records what it is told.
#pragma once

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/utils/testing/recording_writer.h"

namespace tools::testing {

using base::testing::TempDir;
using base::testing::ScopedEnv;
using base::testing::ReadFile;
using base::testing::WriteFile;
using internal::utils::testing::RecordingWriter;

}  // namespace tools::testing
