// The workers that share out a template search: a small fixed set of
// threads, one per core beside the calling thread, shared by every search of
// the process. A search hands the pool its parts and works on them itself
// too, so a search always progresses, however many others are queued, and
// searches never wait on each other's parts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/context.h"

namespace imageutils {

class MatchPool {
 public:
  // `threads` workers besides the callers (0: callers do all the work).
  explicit MatchPool(int threads);
  // Joins the workers. The shared pool is never destroyed (run threads may
  // outlive main's statics); pools of tests are.
  ~MatchPool();
  MatchPool(const MatchPool&) = delete;
  MatchPool& operator=(const MatchPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()); }

  // Runs task(0) ... task(count - 1) on the workers and the calling thread,
  // and returns once every task that started has finished. A task that has
  // not started when `ctx` ends, or after another task threw, is skipped.
  // The first exception a task throws is rethrown here.
  void Run(const base::Context& ctx, int count, const std::function<void(int)>& task);

 private:
  struct Job {
    const base::Context* ctx = nullptr;
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    int next = 0;      // the next task to hand out
    int finished = 0;  // tasks done or skipped
    bool failed = false;
    std::exception_ptr fault;
    std::condition_variable done;
  };

  // Runs task `index` of `job` (unless the job is to stop) and counts it.
  void Work(Job& job, int index);
  // Hands out the next task of `job`, taking the job off the queue with its
  // last one; -1 when all are handed out. Needs `mu_`.
  int Claim(Job& job);
  void WorkerLoop();

  std::mutex mu_;
  std::condition_variable work_;
  std::deque<Job*> queue_;  // jobs with tasks still to hand out
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process-wide pool: one worker fewer than the machine has cores (the
// searching thread is the last), started on first use, never destroyed.
MatchPool& SharedMatchPool();

// The machine's core count (at least 1).
int MachineCores();

}  // namespace imageutils
