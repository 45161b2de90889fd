// A command for registry and conversion tests that remembers everything its
// constructor was handed, and a creator of such commands in the registry's
// form.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/command.h"

namespace core::testing {

// Everything a command's constructor was handed.
struct Received {
  std::string type;
  std::string id;
  std::string name;
  RawProperties properties;
  types::ErrorConfig error_config;
  RawInputValues input_values;
};

class ReceivedCommand : public BaseCommand {
 public:
  explicit ReceivedCommand(Received received)
      : BaseCommand(received.id, received.name, received.type, received.error_config), received_(std::move(received)) {}
  const Received& Got() const { return received_; }

 private:
  Received received_;
};

// Makes a ReceivedCommand of kind `type` from what the registry passes on.
inline auto ReceivingCreator(std::string type) {
  return [type](const std::string& id, const std::string& name, const RawProperties& properties,
                types::ErrorConfig error_config,
                const RawInputValues& input_values) -> base::Result<std::shared_ptr<types::Command>> {
    return std::make_shared<ReceivedCommand>(
        Received{type, id, name, properties, std::move(error_config), input_values});
  };
}

// What `command`, a ReceivedCommand, was handed.
inline const Received& ReceivedBy(const types::Command& command) {
  return dynamic_cast<const ReceivedCommand&>(command).Got();
}

}  // namespace core::testing
