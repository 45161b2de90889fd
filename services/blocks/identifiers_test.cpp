#include "services/blocks/identifiers.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace blocks {
namespace {

TEST(NewUUIDTest, IsLowerCaseVersion4) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewUUID();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(GenerateBranchIDTest, FourCharactersFromTheAlphabet) {
  const std::regex form("^[A-Za-z0-9]{4}$");
  std::set<char> used;
  for (int i = 0; i < 10000; ++i) {
    std::string id = GenerateBranchID();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    used.insert(id.begin(), id.end());
  }
  // Every character of the alphabet turns up over 40,000 draws.
  EXPECT_EQ(used.size(), kBranchIDAlphabet.size());
}

}  // namespace
}  // namespace blocks
