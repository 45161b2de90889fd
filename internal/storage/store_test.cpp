#include "internal/storage/store.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace storage {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using types::TypedValue;
using types::Value;

// A clock that moves one second on every reading.
Clock SteppingClock(system_clock::time_point* now) {
  return [now] { return *now += 1s; };
}

TEST(StoreTest, GetOfAMissingKeyOrBlockIsNotFound) {
  Store s;
  ASSERT_TRUE(s.Set("c1", "count", 3, types::kStorageInt));
  EXPECT_EQ(s.Get("c1", "other"), std::nullopt);
  EXPECT_EQ(s.Get("c2", "count"), std::nullopt);
  EXPECT_EQ(s.GetVariable("count"), std::nullopt);
  EXPECT_EQ(s.Get("c1", "count"), (TypedValue{types::kStorageInt, 3}));
}

TEST(StoreTest, SetReplacesValueAndCodeAndKeepsCreatedAt) {
  system_clock::time_point now{};
  Store s(SteppingClock(&now));
  ASSERT_TRUE(s.Set("c1", "out", 3, types::kStorageInt));
  std::optional<Metadata> first = s.GetMetadata("c1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->RefCount, 1);
  EXPECT_LT(first->CreatedAt, first->UpdatedAt);

  ASSERT_TRUE(s.Set("c1", "out", "text", types::kStorageString));
  EXPECT_EQ(s.Get("c1", "out"), (TypedValue{types::kStorageString, "text"}));
  std::optional<Metadata> second = s.GetMetadata("c1");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->CreatedAt, first->CreatedAt);
  EXPECT_GT(second->UpdatedAt, first->UpdatedAt);
  EXPECT_EQ(second->RefCount, 1);
  EXPECT_EQ(s.GetMetadata("never"), std::nullopt);
}

TEST(StoreTest, StoresTheCodeUncheckedAndSharesPayloads) {
  Store s;
  Value bytes = Value::FromBytes(types::Bytes("\x89PNG", 4));
  // `open_app` keeps a text under the boolean code; the store does not mind.
  ASSERT_TRUE(s.Set("app", "status", "activated", types::kStorageBool));
  ASSERT_TRUE(s.Set("shot", "image", bytes, types::kStorageImage));
  EXPECT_EQ(s.Get("app", "status"), (TypedValue{types::kStorageBool, "activated"}));
  std::optional<TypedValue> got = s.Get("shot", "image");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Value.AsBytes(), bytes.AsBytes());  // the same payload, not a copy
}

TEST(StoreTest, VariablesLiveInTheVariablesBlock) {
  Store s;
  ASSERT_TRUE(s.SetVariable("n", 2.5, types::kStorageFloat));
  EXPECT_EQ(s.Get(std::string(kVariablesBlock), "n"), (TypedValue{types::kStorageFloat, 2.5}));
  ASSERT_TRUE(s.Set("variables_block", "m", 7, types::kStorageInt));
  EXPECT_EQ(s.GetVariable("m"), (TypedValue{types::kStorageInt, 7}));
}

TEST(StoreTest, IncrementVariable) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::optional<TypedValue> stored;  // nullopt: not set
    std::string error;                 // empty: succeeds
    TypedValue after;
  } cases[] = {
      {TypedValue{types::kStorageInt, 41}, "", TypedValue{types::kStorageInt, 42}},
      // The code it had is kept, whatever it is.
      {TypedValue{types::kStorageAny, -1}, "", TypedValue{types::kStorageAny, 0}},
      {TypedValue{types::kStorageInt, kMax}, "", TypedValue{types::kStorageInt, kMin}},
      {TypedValue{types::kStorageFloat, 1.0}, "variable n is not an integer", TypedValue{types::kStorageFloat, 1.0}},
      {TypedValue{types::kStorageString, "1"}, "variable n is not an integer", TypedValue{types::kStorageString, "1"}},
      {std::nullopt, "variable n does not exist", {}},
  };
  for (const auto& c : cases) {
    Store s;
    if (c.stored) {
      ASSERT_TRUE(s.SetVariable("n", c.stored->Value, c.stored->Type));
    }
    base::Status st = s.IncrementVariable("n");
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().What();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().What(), c.error);
    }
    if (c.stored) {
      EXPECT_EQ(s.GetVariable("n"), c.after);
    }
  }
}

TEST(StoreTest, IncrementVariableLeavesTheMetadataAlone) {
  system_clock::time_point now{};
  Store s(SteppingClock(&now));
  ASSERT_TRUE(s.SetVariable("n", 1, types::kStorageInt));
  std::optional<Metadata> before = s.GetMetadata(std::string(kVariablesBlock));
  ASSERT_TRUE(s.IncrementVariable("n"));
  EXPECT_EQ(s.GetMetadata(std::string(kVariablesBlock)), before);
}

TEST(StoreTest, IncrementVariableNeedsTheVariableInItsBlock) {
  Store s;
  ASSERT_TRUE(s.SetVariable("other", 1, types::kStorageInt));
  ASSERT_TRUE(s.Set("c1", "n", 1, types::kStorageInt));
  base::Status st = s.IncrementVariable("n");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "variable n does not exist");
}

TEST(StoreTest, ClearDropsEverything) {
  Store s;
  ASSERT_TRUE(s.Clear());  // harmless when empty
  ASSERT_TRUE(s.Set("c1", "a", 1, types::kStorageInt));
  ASSERT_TRUE(s.SetVariable("v", 2, types::kStorageInt));
  ASSERT_TRUE(s.Clear());
  EXPECT_EQ(s.Get("c1", "a"), std::nullopt);
  EXPECT_EQ(s.GetVariable("v"), std::nullopt);
  EXPECT_EQ(s.GetMetadata("c1"), std::nullopt);
  EXPECT_EQ(s.GetMetadata(std::string(kVariablesBlock)), std::nullopt);
  ASSERT_TRUE(s.Set("c1", "a", 3, types::kStorageInt));
  EXPECT_EQ(s.Get("c1", "a"), (TypedValue{types::kStorageInt, 3}));
}

TEST(StoreTest, DeleteAndDeleteKey) {
  Store s;
  ASSERT_TRUE(s.Set("c1", "a", 1, types::kStorageInt));
  ASSERT_TRUE(s.Set("c1", "b", 2, types::kStorageInt));
  ASSERT_TRUE(s.Set("c2", "a", 3, types::kStorageInt));

  ASSERT_TRUE(s.DeleteKey("c1", "a"));
  EXPECT_EQ(s.Get("c1", "a"), std::nullopt);
  EXPECT_EQ(s.Get("c1", "b"), (TypedValue{types::kStorageInt, 2}));
  // The last key going leaves the empty block and its record in place.
  ASSERT_TRUE(s.DeleteKey("c1", "b"));
  EXPECT_TRUE(s.GetMetadata("c1"));
  // Absent blocks and keys are no error.
  EXPECT_TRUE(s.DeleteKey("c1", "b"));
  EXPECT_TRUE(s.DeleteKey("none", "x"));
  EXPECT_TRUE(s.Delete("none"));

  ASSERT_TRUE(s.Delete("c2"));
  EXPECT_EQ(s.Get("c2", "a"), std::nullopt);
  EXPECT_EQ(s.GetMetadata("c2"), std::nullopt);
  EXPECT_TRUE(s.Cleanup());
}

}  // namespace
}  // namespace storage
