// The in-memory store of one running program: command outputs in blocks
// named by the command's identifier, the macro's variables in the block
// "variables_block", a subroutine's arguments in blocks named by the
// argument's identifier. Nothing is persisted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "pkg/types/kinds.h"
#include "pkg/types/storage.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value.h"

namespace storage {

// An ordinary block: a "reference" into it reads a variable.
inline constexpr std::string_view kVariablesBlock = "variables_block";

// Kept beside each block for inspection; nothing in the engine reads it.
struct Metadata {
  std::chrono::system_clock::time_point CreatedAt;
  // The time of the last Set into the block.
  std::chrono::system_clock::time_point UpdatedAt;
  // 1 from creation on; never changed.
  int64_t RefCount = 0;

  friend bool operator==(const Metadata&, const Metadata&) = default;
};

// The time source of the metadata; tests pass a fake.
using Clock = std::function<std::chrono::system_clock::time_point()>;

class Store : public types::Storage {
 public:
  // `clock` defaults to the system clock.
  explicit Store(Clock clock = {});

  // Does nothing.
  base::Status Cleanup() override;
  // Drops every block and every metadata record.
  base::Status Clear() override;
  // An absent block is no error.
  base::Status Delete(const std::string& block) override;
  // An absent block or key is no error; an emptied block stays in place.
  base::Status DeleteKey(const std::string& block, const std::string& key) override;
  std::optional<types::TypedValue> Get(const std::string& block, const std::string& key) override;
  std::optional<types::TypedValue> GetVariable(const std::string& name) override;
  // Adds 1 to an integer variable, keeping its code; the int64 maximum wraps
  // to the minimum. Fails with "variable %s does not exist" or
  // "variable %s is not an integer".
  base::Status IncrementVariable(const std::string& name) override;
  // Stores the value unchanged with the writer's code (never checked against
  // the value), replacing any earlier value of the key.
  base::Status Set(const std::string& block, const std::string& key, types::Value value,
                   types::StorageType type) override;
  base::Status SetVariable(const std::string& name, types::Value value, types::StorageType type) override;

  // The block's metadata record, or nullopt when Set has not created it.
  std::optional<Metadata> GetMetadata(const std::string& block) const;

 private:
  using Block = std::map<std::string, types::TypedValue, std::less<>>;

  Clock clock_;
  mutable std::shared_mutex mu_;
  std::map<std::string, Block, std::less<>> data_;
  std::map<std::string, Metadata, std::less<>> meta_;
};

}  // namespace storage
