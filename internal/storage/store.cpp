#include "internal/storage/store.h"

#include <mutex>
#include <utility>

namespace storage {

Store::Store(Clock clock) : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

base::Status Store::Cleanup() { return base::Ok(); }

base::Status Store::Clear() {
  std::unique_lock lock(mu_);
  data_ = {};
  meta_ = {};
  return base::Ok();
}

base::Status Store::Delete(const std::string& block) {
  std::unique_lock lock(mu_);
  data_.erase(block);
  meta_.erase(block);
  return base::Ok();
}

base::Status Store::DeleteKey(const std::string& block, const std::string& key) {
  std::unique_lock lock(mu_);
  auto it = data_.find(block);
  if (it == data_.end()) return base::Ok();
  it->second.erase(key);
  return base::Ok();
}

std::optional<types::TypedValue> Store::Get(const std::string& block, const std::string& key) {
  std::shared_lock lock(mu_);
  auto b = data_.find(block);
  if (b == data_.end()) return std::nullopt;
  auto v = b->second.find(key);
  if (v == b->second.end()) return std::nullopt;
  return v->second;
}

std::optional<types::TypedValue> Store::GetVariable(const std::string& name) {
  return Get(std::string(kVariablesBlock), name);
}

base::Status Store::IncrementVariable(const std::string& name) {
  std::unique_lock lock(mu_);
  auto b = data_.find(kVariablesBlock);
  if (b == data_.end()) return base::Fail(base::Errorf("variable {} does not exist", name));
  auto v = b->second.find(name);
  if (v == b->second.end()) return base::Fail(base::Errorf("variable {} does not exist", name));
  std::optional<int64_t> n = v->second.Value.AsInt();
  if (!n) return base::Fail(base::Errorf("variable {} is not an integer", name));
  // Unsigned arithmetic: the maximum wraps to the minimum without overflow.
  v->second.Value = static_cast<int64_t>(static_cast<uint64_t>(*n) + 1u);
  return base::Ok();
}

base::Status Store::Set(const std::string& block, const std::string& key, types::Value value, types::StorageType type) {
  std::unique_lock lock(mu_);
  auto [b, created] = data_.try_emplace(block);
  if (created) meta_[block] = Metadata{.CreatedAt = clock_(), .UpdatedAt = {}, .RefCount = 1};
  b->second.insert_or_assign(key, types::TypedValue{type, std::move(value)});
  meta_[block].UpdatedAt = clock_();
  return base::Ok();
}

base::Status Store::SetVariable(const std::string& name, types::Value value, types::StorageType type) {
  return Set(std::string(kVariablesBlock), name, std::move(value), type);
}

std::optional<Metadata> Store::GetMetadata(const std::string& block) const {
  std::shared_lock lock(mu_);
  auto it = meta_.find(block);
  if (it == meta_.end()) return std::nullopt;
  return it->second;
}

}  // namespace storage
