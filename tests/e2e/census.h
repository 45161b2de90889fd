// What the process holds, read from /proc: its threads, its child
// processes (zombies included, so that an unreaped child shows) and its
// open descriptors. Fault tests take one after warm-up and expect the
// process to come back to it.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace e2e {

struct Census {
  int threads = 0;
  int children = 0;
  int descriptors = 0;

  std::string String() const;
  friend bool operator==(const Census&, const Census&) = default;
};

Census TakeCensus();

// Until the process holds no more than `baseline` in each count; the last
// census either way.
Census WaitForCensus(const Census& baseline, std::chrono::milliseconds timeout);

// Whether the process comes back to no more than `baseline` in each count
// within `timeout`; a failure names the last census and the baseline.
::testing::AssertionResult BackTo(const Census& baseline, std::chrono::milliseconds timeout);

}  // namespace e2e
