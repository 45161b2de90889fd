#include "base/once.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(OnceResultTest, SuccessIsKept) {
  OnceResult<std::string> once;
  int runs = 0;
  auto setup = [&]() -> Result<std::string> { return std::to_string(++runs); };
  const Result<std::string>& first = once.Get(setup);
  const Result<std::string>& second = once.Get(setup);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "1");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(runs, 1);
}

TEST(OnceResultTest, FailureIsNotRetried) {
  struct Case {
    const char* name;
    std::function<Result<int>()> setup;
    const char* error;
  } cases[] = {
      {"error", [] { return Result<int>(Fail("failed to open 'x': denied")); }, "failed to open 'x': denied"},
      {"exception", []() -> Result<int> { throw std::runtime_error("boom"); }, "set-up failed: boom"},
      {"non-standard exception", []() -> Result<int> { throw 7; }, "set-up failed: unknown exception"},
  };
  for (const auto& c : cases) {
    OnceResult<int> once;
    int runs = 0;
    auto counted = [&] {
      ++runs;
      return c.setup();
    };
    for (int i = 0; i < 3; ++i) {
      const auto& got = once.Get(counted);
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().What(), c.error) << c.name;
    }
    EXPECT_EQ(runs, 1) << c.name;
    // A later caller's different set-up does not run either.
    EXPECT_FALSE(once.Get([] { return Result<int>(1); })) << c.name;
  }
}

TEST(OnceResultTest, StatusSetUp) {
  OnceResult<void> once;
  int runs = 0;
  EXPECT_TRUE(once.Get([&] {
    ++runs;
    return Ok();
  }));
  EXPECT_TRUE(once.Get([&] {
    ++runs;
    return Status(Fail("not run"));
  }));
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace base
