// The size limit of macro documents, at the limit and one byte over.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "pkg/macro/macro_dto.h"

namespace macro {
namespace {

// A document of exactly `size` bytes: a small macro, then blanks.
std::string DocumentOfSize(size_t size) {
  std::string text = R"({"name":"big","commands":[{"id":"1","type":"wait"}]})";
  text.resize(size, ' ');
  return text;
}

TEST(DecodeMacroLimitTest, AtTheLimitDecodesOneByteOverIsRefused) {
  const size_t limit = base::json::kMaxMacroDocumentBytes;
  ASSERT_EQ(limit, size_t{64} << 20);

  auto at = DecodeMacro(DocumentOfSize(limit));
  ASSERT_TRUE(at) << at.error().What();
  EXPECT_EQ(at->Name, "big");
  ASSERT_EQ(at->Commands.size(), 1u);

  auto over = DecodeMacro(DocumentOfSize(limit + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().What(),
            fmt::format("json: macro document of {} bytes exceeds the limit of {} bytes", limit + 1, limit));
}

TEST(DecodeMacroLimitTest, NothingAfterARawNulIsRead) {
  std::string text = R"({"name":"a"})";
  text += '\0';
  text += R"({"name":"evil"})";
  auto macro = DecodeMacro(text);
  ASSERT_FALSE(macro);
  EXPECT_EQ(macro.error().What(), "json: syntax error at byte 13: raw NUL byte");
}

}  // namespace
}  // namespace macro
