// The client's small pieces: form encoding, request identifiers and what
// the log may show of a body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sdk/form.h"
#include "sdk/log_safety.h"
#include "sdk/request_id.h"

namespace sdk {
namespace {

TEST(FormTest, SortsKeysKeepsValueOrderAndEscapes) {
  EXPECT_EQ(FormEncode({}), "");
  EXPECT_EQ(FormEncode({{"page_size", {"10"}}, {"name", {""}}, {"page", {"1"}}}), "name=&page=1&page_size=10");
  EXPECT_EQ(FormEncode({{"k", {"b", "a"}}}), "k=b&k=a");
  EXPECT_EQ(QueryEscape("a b&c=d/é~-_."), "a+b%26c%3Dd%2F%C3%A9~-_.");
  EXPECT_EQ(FormEncode({{"a key", {"x+y"}}}), "a+key=x%2By");
}

TEST(RequestIdTest, TwentySortableCharacters) {
  using std::chrono::seconds;
  auto at = std::chrono::system_clock::time_point{} + seconds(1'700'000'000);
  RequestIdSource source([&] { return at; });
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) {
    if (i % 100 == 0) at += seconds(1);
    ids.push_back(source.Next());
  }
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  for (const std::string& id : ids) {
    EXPECT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos) << id;
  }
  // Later seconds sort after earlier ones, whatever the counter did.
  EXPECT_LT(ids[99], ids[100]);
  EXPECT_LT(ids[199], ids[200]);
  EXPECT_LT(ids[0], ids[299]);
  // The time leads: its first 30 bits are the first six characters.
  RequestIdSource fixed([] { return std::chrono::system_clock::time_point{} + seconds(0x65536F64); });
  EXPECT_EQ(fixed.Next().substr(0, 6), "cl9mup");
  EXPECT_EQ(NewRequestId().size(), 20u);
}

TEST(LogSafetyTest, SecretsAndSignedAddressesAreHidden) {
  EXPECT_TRUE(IsSecretKey("password"));
  EXPECT_TRUE(IsSecretKey("new_Password"));
  EXPECT_TRUE(IsSecretKey("AccessToken"));
  EXPECT_TRUE(IsSecretKey("refresh_token"));
  EXPECT_TRUE(IsSecretKey("CODE"));
  EXPECT_TRUE(IsSecretKey("otp"));
  EXPECT_TRUE(IsSecretKey("client-secret"));
  EXPECT_FALSE(IsSecretKey("email"));
  EXPECT_FALSE(IsSecretKey("timesSent"));
  EXPECT_FALSE(IsSecretKey("codename"));

  EXPECT_EQ(SafeBodyForLog(R"({"email":"a@b.c","password":"pw","nested":[{"IdToken":"t","n":1.5}],"code":null})"),
            R"({"email":"a@b.c","password":"[REDACTED]","nested":[{"IdToken":"[REDACTED]","n":1.5}],"code":null})");
  EXPECT_EQ(SafeBodyForLog(R"({"url":"https://u:p@s3/x.png?sig=1"})"), R"({"url":"https://s3/x.png"})");
  EXPECT_EQ(SafeBodyForLog("<a href=\"https://h/p?token=1\">x</a>"), "<a href=\"https://h/p\">x</a>");
  EXPECT_EQ(SafeBodyForLog(""), "");
}

}  // namespace
}  // namespace sdk
