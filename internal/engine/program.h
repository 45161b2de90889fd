// A loaded command list with its program counter and label table: every
// command's identifier is a jump target within the same list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "pkg/types/command.h"
#include "pkg/types/execution_context.h"

namespace engine {

class Program {
 public:
  // Counter back to 0; each command's identifier labels its index, a later
  // duplicate winning. Labels of an earlier load are kept, as loads of one
  // program always carry the same list.
  base::Status Load(types::CommandList commands);
  // The command at the counter, or "program counter out of bounds".
  base::Result<std::shared_ptr<types::Command>> CurrentCommand() const;
  base::Status Advance();
  // "label not found: <id>" when no command carries that identifier.
  base::Status JumpToLabel(const std::string& id);
  bool IsFinished() const;
  void Reset();
  int64_t GetPC();
  // The number of loaded commands.
  int64_t Size() const;

 private:
  mutable std::shared_mutex mu_;
  types::CommandList commands_;
  int64_t pc_ = 0;
  std::map<std::string, int64_t> labels_;
};

}  // namespace engine
