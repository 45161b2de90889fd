#include "base/url.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(RedactUrlTest, KeepsSchemeHostPortAndPathOnly) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"https://example.com/a/b", "https://example.com/a/b"},
      {"https://bucket.s3.amazonaws.com/k/1.png?X-Amz-Signature=secret&X-Amz-Credential=c",
       "https://bucket.s3.amazonaws.com/k/1.png"},
      {"http://example.com/page#section", "http://example.com/page"},
      {"http://example.com/p?q=1#f", "http://example.com/p"},
      {"http://example.com#f?x", "http://example.com"},
      {"http://example.com?q=1", "http://example.com"},
      {"https://user:password@example.com:8443/x", "https://example.com:8443/x"},
      {"https://user@example.com/x", "https://example.com/x"},
      {"http://u:p@ss@example.com/", "http://example.com/"},
      {"http://example.com/a@b/c", "http://example.com/a@b/c"},
      {"http://127.0.0.1:8080/x?token=t", "http://127.0.0.1:8080/x"},
      {"http://[::1]:8080/x?y", "http://[::1]:8080/x"},
      {"HTTP://Example.COM/Path", "HTTP://Example.COM/Path"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"/relative/path?sig=s", "/relative/path"},
      {"user:pw@example.com/x?y", "example.com/x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactUrl(c.url), c.want) << c.url;
  }
}

TEST(RedactUrlsInTest, RedactsEveryUrlInAText) {
  EXPECT_EQ(RedactUrlsIn("no url here"), "no url here");
  EXPECT_EQ(RedactUrlsIn("Failed to open 'https://u:p@h/a?sig=s' and \"http://h2:80/b#f\" now"),
            "Failed to open 'https://h/a' and \"http://h2:80/b\" now");
  EXPECT_EQ(RedactUrlsIn("at end: http://h/x?y=1"), "at end: http://h/x");
  EXPECT_EQ(RedactUrlsIn("<https://h/x?y>"), "<https://h/x>");
  EXPECT_EQ(RedactUrlsIn("bare ://h/x?y"), "bare ://h/x");
}

TEST(UrlSecretsTest, NamesUserInfoQueryAndFragment) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(UrlSecrets("https://h/a"), V{});
  EXPECT_EQ(UrlSecrets("https://u:p@h/a?X-Amz-Signature=s#frag"), (V{"frag", "X-Amz-Signature=s", "u:p"}));
  EXPECT_EQ(UrlSecrets("http://h/a?"), V{});
  EXPECT_EQ(UrlSecrets("http://h/a@b"), V{});
}

}  // namespace
}  // namespace base
