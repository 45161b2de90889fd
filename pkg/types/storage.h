// The interpreter's store: values in named blocks of keys (a command's
// outputs under its identifier, the variables in a block of their own).
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "pkg/types/kinds.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value.h"

namespace types {

class Storage {
 public:
  virtual ~Storage() = default;

  virtual base::Status Cleanup() = 0;
  virtual base::Status Clear() = 0;
  virtual base::Status Delete(const std::string& block) = 0;
  virtual base::Status DeleteKey(const std::string& block, const std::string& key) = 0;
  // nullopt when not found.
  virtual std::optional<TypedValue> Get(const std::string& block, const std::string& key) = 0;
  virtual std::optional<TypedValue> GetVariable(const std::string& name) = 0;
  virtual base::Status IncrementVariable(const std::string& name) = 0;
  virtual base::Status Set(const std::string& block, const std::string& key, Value value, StorageType type) = 0;
  virtual base::Status SetVariable(const std::string& name, Value value, StorageType type) = 0;
};

}  // namespace types
