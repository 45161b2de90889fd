// A real interpreter (store, resolver, program) for flow-command tests, with
// a recording run log and helpers that write raw properties the way the
// command conversion does.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/commands/core/raw.h"
#include "internal/engine/processor.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/utils/logger.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/value.h"

namespace flow::testing {

inline core::RawProperty Static(std::string name, std::string type, types::Value value) {
  return core::MakeRawProperty(std::move(name), std::move(type), "static", std::move(value));
}

inline core::RawProperty Reference(std::string name, std::string block, std::string key) {
  return core::MakeRawProperty(std::move(name), "number", "reference", {}, std::move(block), std::move(key));
}

inline core::RawProperties Raw(std::vector<core::RawProperty> properties) { return properties; }

struct RunFixture {
  std::shared_ptr<engine::testing::RecordingLogger> log = std::make_shared<engine::testing::RecordingLogger>();
  // No device or asset cache: flow commands use neither.
  std::shared_ptr<engine::Processor> processor =
      engine::Processor::NewProcessor(nullptr, log, nullptr, internal::utils::Logger());
  // Bounds a faulty loop instead of hanging the test.
  base::Context ctx = base::Context::Background().WithTimeout(std::chrono::seconds(20));

  ~RunFixture() { ctx.Cancel(); }

  base::Status Run(const types::CommandList& main, const types::SubroutineMap& subroutines = {}) {
    processor->AddSubroutines(subroutines);
    return processor->Execute(ctx, main);
  }

  // A value in the main program's store, for reference sources to read.
  void Put(const std::string& block, const std::string& key, types::Value value) {
    (void)processor->Storage()->Set(block, key, std::move(value), types::kStorageAny);
  }

  // The run-log lines of the command named `name`, without the prefix.
  std::vector<std::string> LinesOf(std::string_view name) const {
    const std::string prefix = "[" + std::string(name) + "] ";
    std::vector<std::string> lines;
    for (const auto& line : log->Lines()) {
      if (!line.message.starts_with(prefix)) continue;
      engine::testing::RecordingLogger::Line copy = line;
      copy.message.erase(0, prefix.size());
      lines.push_back(copy.Text());
    }
    return lines;
  }
};

}  // namespace flow::testing
