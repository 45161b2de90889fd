// Test set-up shared by this folder's tests: a temporary engine data folder
// (the engine's log lands there) and helpers around a private ADB server.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include "base/testing/env.h"

namespace platform::adb::testing {

using base::testing::TempDir;
using base::testing::ScopedEnv;
}  // namespace platform::adb::testing
