#include "internal/registry/registry.h"

#include <mutex>

namespace registry {

base::Status Registry::Register(const types::CommandType& key, CommandCreator creator) {
  std::unique_lock lock(mu_);
  if (creators_.contains(key)) return base::Fail(base::Errorf("command type already registered: {}", key));
  creators_.emplace(key, std::move(creator));
  return base::Ok();
}

base::Result<std::shared_ptr<types::Command>> Registry::Create(const types::CommandType& key, const std::string& id,
                                                               const std::string& name,
                                                               const core::RawProperties& rawProperties,
                                                               types::ErrorConfig errorConfig,
                                                               const core::RawInputValues& rawInputValues) const {
  CommandCreator creator;
  {
    std::shared_lock lock(mu_);
    auto it = creators_.find(key);
    if (it == creators_.end()) return base::Fail(base::Errorf("unknown command type: {}", key));
    creator = it->second;
  }
  // Outside the lock: a constructor may take long or use the registry itself.
  return creator(id, name, rawProperties, std::move(errorConfig), rawInputValues);
}

void Registry::RegisterDefaultCommands() {
  for (DefaultCommand& entry : DefaultCommands(vision_)) {
    (void)Register(std::string(entry.key), std::move(entry.creator));
  }
}

Registry& GetInstance() {
  // Never destroyed: run threads may still convert commands after main's statics are gone.
  static Registry* const instance = [] {
    auto* r = new Registry();
    r->RegisterDefaultCommands();
    return r;
  }();
  return *instance;
}

}  // namespace registry
