// What a command test runs a command with: a real store and property
// resolver, a recording run log and a recording device, on a run context
// the test can stop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "internal/engine/resolver.h"
#include "internal/engine/testing/recording_device.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/storage/store.h"
#include "internal/utils/logger.h"
#include "pkg/types/execution_context.h"

namespace atomic::testing {

using engine::testing::RecordingDevice;

struct RunContext {
  RunContext() : RunContext(base::Context::Background().WithCancel()) {}
  explicit RunContext(base::Context run) : ctx(run) {
    ctx.Storage = store;
    ctx.Device = device;
    ctx.Logger = log;
    ctx.Resolver = engine::NewProcessesPropertyResolver(store, internal::utils::Logger());
  }

  // Stops the run, as the Stop button does.
  void Stop() const { ctx.Cancel(); }

  // Every run-log line as "LEVEL message[: error]".
  std::vector<std::string> Lines() const { return log->Texts(); }

  std::shared_ptr<storage::Store> store = std::make_shared<storage::Store>();
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
  std::shared_ptr<engine::testing::RecordingLogger> log = std::make_shared<engine::testing::RecordingLogger>();
  types::ExecutionContext ctx;
};

}  // namespace atomic::testing
