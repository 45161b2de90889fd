#include "internal/engine/program.h"

#include <mutex>
#include <utility>

namespace engine {

base::Status Program::Load(types::CommandList commands) {
  std::unique_lock lock(mu_);
  commands_ = std::move(commands);
  pc_ = 0;
  for (size_t i = 0; i < commands_.size(); ++i) {
    labels_[commands_[i]->ID()] = static_cast<int64_t>(i);
  }
  return base::Ok();
}

base::Result<std::shared_ptr<types::Command>> Program::CurrentCommand() const {
  std::shared_lock lock(mu_);
  if (pc_ < 0 || pc_ >= static_cast<int64_t>(commands_.size())) {
    return base::Fail("program counter out of bounds");
  }
  return commands_[static_cast<size_t>(pc_)];
}

base::Status Program::Advance() {
  std::unique_lock lock(mu_);
  ++pc_;
  return base::Ok();
}

base::Status Program::JumpToLabel(const std::string& id) {
  std::unique_lock lock(mu_);
  auto it = labels_.find(id);
  if (it == labels_.end()) return base::Fail(base::Errorf("label not found: {}", id));
  pc_ = it->second;
  return base::Ok();
}

bool Program::IsFinished() const {
  std::shared_lock lock(mu_);
  return pc_ >= static_cast<int64_t>(commands_.size());
}

void Program::Reset() {
  std::unique_lock lock(mu_);
  pc_ = 0;
}

int64_t Program::GetPC() {
  std::unique_lock lock(mu_);
  return pc_;
}

int64_t Program::Size() const {
  std::shared_lock lock(mu_);
  return static_cast<int64_t>(commands_.size());
}

}  // namespace engine
