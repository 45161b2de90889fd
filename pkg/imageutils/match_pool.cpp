#include "pkg/imageutils/match_pool.h"

#include <algorithm>

namespace imageutils {

MatchPool::MatchPool(int threads) {
  workers_.reserve(static_cast<size_t>(std::max(threads, 0)));
  for (int i = 0; i < threads; i++) workers_.emplace_back([this] { WorkerLoop(); });
}

MatchPool::~MatchPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int MatchPool::Claim(Job& job) {
  if (job.next >= job.count) return -1;
  const int index = job.next++;
  if (job.next == job.count) {
    if (auto it = std::find(queue_.begin(), queue_.end(), &job); it != queue_.end()) queue_.erase(it);
  }
  return index;
}

void MatchPool::Work(Job& job, int index) {
  bool skip;
  {
    std::lock_guard lock(mu_);
    skip = job.failed;
  }
  // Between tasks, not within one: a stop waits for the parts already
  // running, never for the whole search.
  if (!skip && !job.ctx->Done()) {
    try {
      (*job.task)(index);
    } catch (...) {
      std::lock_guard lock(mu_);
      if (!job.failed) {
        job.failed = true;
        job.fault = std::current_exception();
      }
    }
  }
  std::lock_guard lock(mu_);
  // The caller may return (and free the job) as soon as the count is full:
  // notify while the lock keeps it waiting.
  if (++job.finished == job.count) job.done.notify_all();
}

void MatchPool::WorkerLoop() {
  std::unique_lock lock(mu_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Job& job = *queue_.front();
    const int index = Claim(job);
    lock.unlock();
    Work(job, index);
    lock.lock();
  }
}

void MatchPool::Run(const base::Context& ctx, int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  Job job;
  job.ctx = &ctx;
  job.task = &task;
  job.count = count;
  if (count > 1 && !workers_.empty()) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(&job);
    }
    // One wake-up per task the workers may take; the caller keeps one.
    const int wake = std::min(count - 1, Threads());
    for (int i = 0; i < wake; i++) work_.notify_one();
  }
  std::unique_lock lock(mu_);
  for (int index; (index = Claim(job)) >= 0;) {
    lock.unlock();
    Work(job, index);
    lock.lock();
  }
  job.done.wait(lock, [&] { return job.finished == job.count; });
  if (job.fault) std::rethrow_exception(job.fault);
}

int MachineCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

MatchPool& SharedMatchPool() {
  static MatchPool* const pool = new MatchPool(MachineCores() - 1);
  return *pool;
}

}  // namespace imageutils
