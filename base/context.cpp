/*
 * Implements a tree of cancellable states in which ending one ends its descendants, then runs its
 * callbacks. A parent holds weak pointers to its children while a child holds its parent strongly,
 * so a dropped child can be freed and takes itself off the parent's list. Explicit cancels, the
 * timer thread and late deadline checks all go through CancelState, where the first cause wins.
 * Each state's mutex guards its fields, and it is released before another state's mutex is taken
 * or a callback runs.
 */
#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace base {

Error CanceledError() { return Error("context canceled", ErrorKind::kCanceled); }
Error DeadlineExceededError() { return Error("context deadline exceeded", ErrorKind::kDeadlineExceeded); }

namespace {
// Declared early because DeadlineTimer calls CancelState, which in turn uses DeadlineTimer.
void CancelState(const std::shared_ptr<Context::State>& state, const Error& err);
}

struct Context::State {
  std::mutex mu;
  // Shared by sleepers waiting for done and by Stop waiting for a callback to finish, hence
  // notify_all.
  std::condition_variable cv;
  bool cancellable = true;
  bool done = false;
  OptionalError err;
  std::optional<Clock::time_point> deadline;
  // True only while a timer entry belongs to this state. A child that merely inherited its
  // parent's deadline has none and is ended through the parent.
  bool has_timer = false;
  uint64_t timer_id = 0;

  std::shared_ptr<State> parent;  // null for children of the background
  uint64_t parent_token = 0;

  // Numbers both children and callbacks. It starts at 1 because 0 means "no callback" in
  // running_callback and in a registration's id_.
  uint64_t next_id = 1;
  std::map<uint64_t, std::weak_ptr<State>> children;
  std::map<uint64_t, std::function<void()>> callbacks;
  // The callback being run by the cancelling thread, so Stop can wait for it.
  uint64_t running_callback = 0;
  std::thread::id running_on;

  ~State();
};

namespace {

// One process-wide thread fires every deadline. Intentionally never destroyed:
// contexts may outlive main's statics.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static DeadlineTimer* timer = new DeadlineTimer();
    return *timer;
  }

  // Starts the thread on the first deadline. The notify makes the loop look again, since the new
  // entry may be due before the one it sleeps on.
  uint64_t Add(Clock::time_point when, std::weak_ptr<Context::State> state) {
    std::lock_guard lock(mu_);
    uint64_t id = next_id_++;
    entries_.emplace(Key{when, id}, std::move(state));
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    cv_.notify_one();
    return id;
  }

  // Harmless when the entry has already fired or been removed. The loop is not woken: it wakes at
  // the old time and looks at the map afresh.
  void Remove(Clock::time_point when, uint64_t id) {
    std::lock_guard lock(mu_);
    entries_.erase(Key{when, id});
  }

 private:
  using Key = std::pair<Clock::time_point, uint64_t>;

  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      Clock::time_point when = first->first.first;  // a copy: the entry may go while we wait
      if (Clock::now() < when) {
        // After any wake the loop starts over, because the first entry may have been added or
        // removed meanwhile.
        cv_.wait_until(lock, when);
        continue;
      }
      std::weak_ptr<Context::State> weak = std::move(first->second);
      entries_.erase(first);
      // CancelState and the destructor of State may call Remove, which takes mu_, so the lock must
      // be free here. The strong pointer is also released before relocking. Callbacks run on this
      // thread, so a slow one delays later deadlines.
      lock.unlock();
      if (auto state = weak.lock()) CancelState(state, DeadlineExceededError());
      lock.lock();
    }
  }

  // Guards the entries, the id counter and the started flag.
  std::mutex mu_;
  std::condition_variable cv_;
  // Sorted by time, so the first entry is the next due; the id in the key keeps equal deadlines
  // apart.
  std::map<Key, std::weak_ptr<Context::State>> entries_;
  uint64_t next_id_ = 1;
  bool thread_started_ = false;
};

void DetachFromParent(Context::State& state) {
  if (!state.parent) return;
  std::lock_guard lock(state.parent->mu);
  state.parent->children.erase(state.parent_token);
}

// Marks the state ended under its lock, then wakes sleepers, drops the timer entry, ends the
// children and runs the callbacks, in that order. Children are therefore ended, unless another
// thread is still ending them, before this state's own callbacks start.
void CancelState(const std::shared_ptr<Context::State>& state, const Error& err) {
  std::map<uint64_t, std::weak_ptr<Context::State>> children;
  bool had_timer = false;
  {
    std::lock_guard lock(state->mu);
    // Makes a second cancel a no-op that keeps the first error, and shields the background state.
    if (state->done || !state->cancellable) return;
    state->done = true;
    state->err = err;
    // Taking the whole map lets the loop below run unlocked; each child locks this state again in
    // DetachFromParent.
    children.swap(state->children);
    had_timer = state->has_timer;
    state->has_timer = false;
  }
  state->cv.notify_all();
  if (had_timer) DeadlineTimer::Get().Remove(*state->deadline, state->timer_id);
  for (auto& [id, weak] : children) {
    if (auto child = weak.lock()) CancelState(child, err);
  }
  // One callback at a time, taken out under the lock, so that a concurrent
  // Stop either removes it first or waits until it has finished.
  std::unique_lock lock(state->mu);
  // No callback can be added once done is set, as OnCancel then runs it directly, so this loop
  // drains the map for good.
  while (!state->callbacks.empty()) {
    auto node = state->callbacks.extract(state->callbacks.begin());
    state->running_callback = node.key();
    state->running_on = std::this_thread::get_id();
    // Unlocked so that the callback may use this context or stop registrations itself.
    lock.unlock();
    node.mapped()();
    lock.lock();
    state->running_callback = 0;
    state->cv.notify_all();
  }
  lock.unlock();
  DetachFromParent(*state);
}

// Ends a context whose deadline has passed even if the timer thread is late.
void CheckDeadline(const std::shared_ptr<Context::State>& state) {
  std::optional<Clock::time_point> deadline;
  {
    std::lock_guard lock(state->mu);
    if (state->done) return;
    deadline = state->deadline;
  }
  if (deadline && Clock::now() >= *deadline) CancelState(state, DeadlineExceededError());
}

// One shared state for all background contexts, allocated once and never freed. Not being
// cancellable, it records no children or callbacks and cannot grow.
std::shared_ptr<Context::State> BackgroundState() {
  static auto* state = [] {
    auto* s = new std::shared_ptr<Context::State>(std::make_shared<Context::State>());
    (*s)->cancellable = false;
    return s;
  }();
  return *state;
}

}  // namespace

Context::State::~State() {
  // Reached when the last handle goes before the deadline; otherwise the dead entry would stay in
  // the timer until due.
  if (has_timer) DeadlineTimer::Get().Remove(*deadline, timer_id);
  DetachFromParent(*this);
}

Context::Context() : state_(BackgroundState()) {}

// Registers the child under the same lock that reads done, so a parent ending concurrently either
// finds the child in its map or is seen here as ended. Children of the background keep a null
// parent.
Context Context::WithCancel() const {
  auto child = std::make_shared<State>();
  std::optional<Error> parent_err;
  {
    std::lock_guard lock(state_->mu);
    child->deadline = state_->deadline;
    if (state_->done) {
      parent_err = state_->err;
    } else if (state_->cancellable) {
      child->parent = state_;
      child->parent_token = state_->next_id++;
      state_->children.emplace(child->parent_token, child);
    }
  }
  if (parent_err) CancelState(child, *parent_err);
  return Context(child);
}

Context Context::WithDeadline(Clock::time_point deadline) const {
  Context child = WithCancel();
  auto& s = child.state_;
  {
    std::lock_guard lock(s->mu);
    if (s->done) return child;
    // The inherited deadline stands and needs no timer entry: with 20 ms on the parent and 1 h
    // asked for, the child keeps 20 ms.
    if (s->deadline && *s->deadline <= deadline) return child;  // the parent's is earlier
    s->deadline = deadline;
  }
  if (Clock::now() >= deadline) {
    CancelState(s, DeadlineExceededError());
    return child;
  }
  // Added without holding the state's lock, so the context may end before the id is stored. In
  // that case CancelState saw no timer, and the entry is removed below.
  uint64_t id = DeadlineTimer::Get().Add(deadline, s);
  {
    std::lock_guard lock(s->mu);
    if (!s->done) {
      s->has_timer = true;
      s->timer_id = id;
      return child;
    }
  }
  DeadlineTimer::Get().Remove(deadline, id);
  return child;
}

Context Context::WithTimeout(Clock::duration timeout) const { return WithDeadline(Clock::now() + timeout); }

void Context::Cancel() const { CancelState(state_, CanceledError()); }

bool Context::Done() const {
  CheckDeadline(state_);
  std::lock_guard lock(state_->mu);
  return state_->done;
}

OptionalError Context::Err() const {
  CheckDeadline(state_);
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<Clock::time_point> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

// With a deadline before the end of the sleep, waits only up to that deadline and returns false
// either way. CheckDeadline then ends the state, so Err() has its reason as soon as this returns.
bool Context::WaitFor(Clock::duration duration) const {
  auto until = Clock::now() + duration;
  std::unique_lock lock(state_->mu);
  // The timer thread may fire a little late; the deadline itself is exact.
  if (state_->deadline && *state_->deadline < until) {
    bool ended = state_->cv.wait_until(lock, *state_->deadline, [&] { return state_->done; });
    if (ended) return false;
    lock.unlock();
    CheckDeadline(state_);
    return false;
  }
  return !state_->cv.wait_until(lock, until, [&] { return state_->done; });
}

void Context::Wait() const {
  for (;;) {
    // WaitFor returns true when a day passes with the context live, so the loop sleeps again.
    if (!WaitFor(std::chrono::hours(24))) return;
  }
}

CancelRegistration Context::OnCancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->done) {
      if (!state_->cancellable) return CancelRegistration();  // never fires
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(callback));
      return CancelRegistration(state_, id);
    }
  }
  // Runs outside the lock, so the callback may call back into this context.
  callback();
  return CancelRegistration();
}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    // The callback held so far is stopped, and waited for if running, before the new one is taken
    // over.
    Stop();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

bool CancelRegistration::Stop() {
  auto state = state_.lock();
  state_.reset();
  if (!state || id_ == 0) return false;
  // Clearing the id makes later calls, including the destructor's, return false at once.
  uint64_t id = std::exchange(id_, 0);
  std::unique_lock lock(state->mu);
  if (state->callbacks.erase(id) > 0) return true;
  // A callback that stops its own registration must not wait for itself to finish; it gets false
  // while still running.
  if (state->running_on != std::this_thread::get_id()) {
    state->cv.wait(lock, [&] { return state->running_callback != id; });
  }
  return false;
}

}  // namespace base
