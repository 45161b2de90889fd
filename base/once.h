// One-time set-up of process-wide singletons whose set-up may fail. The
// first caller runs the set-up; callers arriving meanwhile wait for it; every
// caller, then and later, gets what that one run produced. A failed set-up is
// not retried: a half-done set-up (a log file opened, a tool written out) is
// not safe to repeat behind callers that already saw the failure.
//
// Hold one as a never-destroyed singleton, since run threads may outlive
// main's statics:
//   static auto* once = new base::OnceResult<Registry*>();
//   return once->Get([] { return MakeRegistry(); });
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.h"

namespace base {

template <typename T>
class OnceResult {
 public:
  OnceResult() = default;
  OnceResult(const OnceResult&) = delete;
  OnceResult& operator=(const OnceResult&) = delete;

  // Runs `setup` (callable as Result<T>()) on the first call only. An
  // exception from it is stored as the error "set-up failed: <what>":
  // std::call_once would rethrow it and let the next caller run the set-up
  // again.
  template <typename Setup>
  const Result<T>& Get(Setup&& setup) {
    std::call_once(flag_, [&]() noexcept { result_.emplace(Run(std::forward<Setup>(setup))); });
    return *result_;
  }

 private:
  template <typename Setup>
  static Result<T> Run(Setup&& setup) noexcept {
    try {
      return std::forward<Setup>(setup)();
    } catch (const std::exception& e) {
      return Fail(Errorf("set-up failed: {}", e.what()));
    } catch (...) {
      return Fail("set-up failed: unknown exception");
    }
  }

  std::once_flag flag_;
  std::optional<Result<T>> result_;
};

}  // namespace base
