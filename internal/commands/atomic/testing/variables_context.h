// What the variable and log commands need of a run, for tests: a real store,
// a real resolver over it and a recording run log (no device), with the
// variable and typed reference sources beside the shared raw-map helpers.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/context.h"
#include "internal/commands/atomic/testing/raw_properties.h"
#include "internal/commands/core/raw.h"
#include "internal/engine/resolver.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/storage/store.h"
#include "internal/utils/logger.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/value.h"

namespace atomic::testing {

struct VariablesContext {
  VariablesContext() : ctx(run) {
    ctx.Storage = store;
    ctx.Resolver = engine::NewProcessesPropertyResolver(store, internal::utils::Logger());
    ctx.Logger = log;
  }

  base::Context run = base::Context::Background().WithCancel();
  std::shared_ptr<storage::Store> store = std::make_shared<storage::Store>();
  std::shared_ptr<engine::testing::RecordingLogger> log = std::make_shared<engine::testing::RecordingLogger>();
  types::ExecutionContext ctx;
};

// A "variable" source: the variable `path`, with `commandId` as fallback.
inline core::RawProperty VariableSource(std::string name, std::string type, std::string path,
                                        std::string commandId = {}) {
  return core::MakeRawProperty(std::move(name), std::move(type), "variable", {}, std::move(commandId), std::move(path));
}

// A "reference" source: the output `key` of the command `commandId`.
inline core::RawProperty ReferenceSource(std::string name, std::string type, std::string commandId, std::string key) {
  return core::MakeRawProperty(std::move(name), std::move(type), "reference", {}, std::move(commandId), std::move(key));
}

}  // namespace atomic::testing
