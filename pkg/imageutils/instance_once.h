// The one-time construction behind GetInstance, separate so that its failure
// paths can be tested without the process-wide instance.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace imageutils {

template <typename T>
class InstanceOnce {
 public:
  InstanceOnce() = default;
  InstanceOnce(const InstanceOnce&) = delete;
  InstanceOnce& operator=(const InstanceOnce&) = delete;

  // Runs `make` (callable as Result<std::unique_ptr<T>>()) on the first call
  // only; the instance is never destroyed, since run threads may outlive
  // main's statics. A failed construction is not retried: the call that ran
  // it gets "failed to initialize ImageUtils: <cause>", every other call the
  // leading text alone.
  template <typename Make>
  base::Result<T*> Get(Make&& make) {
    bool ran_here = false;
    std::call_once(flag_, [&]() noexcept {
      ran_here = true;
      Construct(make);
    });
    if (instance_ != nullptr) return instance_;
    if (ran_here) return base::Fail(base::Error::Wrap("failed to initialize ImageUtils: ", *error_));
    return base::Fail("failed to initialize ImageUtils");
  }

 private:
  template <typename Make>
  void Construct(Make& make) noexcept {
    try {
      auto made = make();
      if (!made) {
        error_ = made.error();
        return;
      }
      instance_ = made->release();
      if (instance_ == nullptr) error_ = base::Error("no instance was made");
    } catch (const std::exception& e) {
      error_ = base::Error(e.what());
    } catch (...) {
      error_ = base::Error("unknown exception");
    }
  }

  std::once_flag flag_;
  T* instance_ = nullptr;
  std::optional<base::Error> error_;
};

}  // namespace imageutils
