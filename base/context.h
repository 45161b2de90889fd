// Cancellation contexts: a copyable handle to a cancel signal with an optional
// deadline, propagated from parent to child. Every wait in the engine goes
// through one (WaitFor), and blocking work hooks OnCancel to abort itself
// (kill a child process, close a socket, abort a transfer).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace base {

using Clock = std::chrono::steady_clock;

// The errors a context ends with.
Error CanceledError();          // "context canceled"
Error DeadlineExceededError();  // "context deadline exceeded"

class CancelRegistration;

class Context {
 public:
  struct State;

  // The background context: never ends, has no deadline.
  Context();
  static Context Background() { return Context(); }

  // A child that ends when this one ends, or when cancelled itself.
  Context WithCancel() const;
  // A child that also ends at the deadline ("context deadline exceeded"); an
  // earlier deadline of the parent still applies.
  Context WithDeadline(Clock::time_point deadline) const;
  Context WithTimeout(Clock::duration timeout) const;

  // Ends this context and its children with "context canceled". The
  // background context cannot be cancelled; a second cancel does nothing.
  void Cancel() const;

  bool Done() const;
  // Why the context ended, or nothing while it is live.
  OptionalError Err() const;
  std::optional<Clock::time_point> Deadline() const;

  // Sleeps for `duration` unless the context ends first. Returns true when
  // the whole time passed, false when the context ended (at once if it had).
  [[nodiscard]] bool WaitFor(Clock::duration duration) const;
  // Blocks until the context ends (forever for the background context).
  void Wait() const;

  // Runs `callback` once when the context ends: on the cancelling thread, or
  // at once on this thread when it has ended already. Dropping or stopping
  // the registration before that keeps it from running.
  [[nodiscard]] CancelRegistration OnCancel(std::function<void()> callback) const;

  bool SameAs(const Context& other) const { return state_ == other.state_; }

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration() { Stop(); }

  // Unregisters the callback. Returns true when it had not started and now
  // never will; false when it has run. When it is running on another thread,
  // waits until it has finished, so what it uses may be freed afterwards:
  // do not hold a lock here that the callback takes.
  bool Stop();

 private:
  friend class Context;
  CancelRegistration(std::weak_ptr<Context::State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
  std::weak_ptr<Context::State> state_;
  uint64_t id_ = 0;
};

}  // namespace base
