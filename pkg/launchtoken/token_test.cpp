#include "pkg/launchtoken/token.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace launchtoken {
namespace {

std::string Hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::vector<uint8_t> Bytes(std::string_view hex) {
  std::string s = Hex(hex);
  return {s.begin(), s.end()};
}

LaunchConfig Sample() {
  return {"/data/platform-tools/adb", "/data/tesseract/tesseract", "AT",      "RT",
          "https://api.example.test", "auth.example.test",         "client-1"};
}

TEST(LaunchConfigTest, JsonIsCompactAndSortedByKey) {
  EXPECT_EQ(ToJson(Sample()),
            R"({"access-token":"AT","adb-path":"/data/platform-tools/adb","base-url":"https://api.example.test",)"
            R"("cognito-client-id":"client-1","cognito-domain":"auth.example.test","refresh-token":"RT",)"
            R"("tesseract_path":"/data/tesseract/tesseract"})");
  auto back = DecodeLaunchConfig(ToJson(Sample()));
  ASSERT_TRUE(back) << back.error().What();
  EXPECT_EQ(*back, Sample());
}

TEST(LaunchConfigTest, DecodingRules) {
  struct Case {
    std::string json;
    bool ok;
    LaunchConfig want;
  };
  LaunchConfig only_base;
  only_base.BaseURL = "https://x";
  LaunchConfig tess;
  tess.TesseractPath = "/t";
  const std::vector<Case> cases = {
      {R"({"base-url":"https://x"})", true, only_base},                    // missing keys stay empty
      {R"({"BASE-URL":"https://x","unknown":5})", true, only_base},        // case-insensitive, unknown ignored
      {R"({"tesseract-path":"/t"})", true, {}},                            // hyphen spelling fills nothing
      {R"({"tesseract_path":"/t"})", true, tess},
      {"null", true, {}},                                                  // null leaves everything empty
      {R"({"base-url":5})", false, {}},                                    // not a string
      {R"(["base-url"])", false, {}},
      {R"("text")", false, {}},
      {"42", false, {}},
      {"true", false, {}},
      {R"({"base-url":"https://x"} x)", false, {}},                        // trailing garbage
      {"", false, {}},
  };
  for (const auto& c : cases) {
    auto got = DecodeLaunchConfig(c.json);
    ASSERT_EQ(bool(got), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(*got, c.want) << c.json;
    }
  }
}

// NIST GCM test vectors (AES-256, 96-bit nonce, no additional data).
TEST(TokenTest, KnownAnswerVectors) {
  struct Vector {
    std::string_view key, nonce, plain, cipher, tag;
  };
  const Vector vectors[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
       "ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
       "0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& v : vectors) {
    auto key = Bytes(v.key);
    auto nonce_bytes = Bytes(v.nonce);
    std::span<const uint8_t, kNonceSize> nonce(nonce_bytes.data(), kNonceSize);
    auto token = SealWithNonce(Hex(v.plain), key, nonce);
    ASSERT_TRUE(token) << token.error().What();
    EXPECT_EQ(*token, base::Base64Encode(Hex(v.nonce) + Hex(v.cipher) + Hex(v.tag)));
    auto plain = Open(*token, key);
    ASSERT_TRUE(plain) << plain.error().What();
    EXPECT_EQ(*plain, Hex(v.plain));
  }
}

TEST(TokenTest, SealOpenAndLength) {
  const std::string json = ToJson(Sample());
  auto a = SealLaunchConfig(Sample(), BuildKey());
  auto b = SealLaunchConfig(Sample(), BuildKey());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // a fresh nonce each time
  EXPECT_EQ(a->size(), base::Base64Encode(std::string(12 + json.size() + 16, 'x')).size());
  for (const auto& t : {*a, *b}) {
    auto config = OpenLaunchConfig(t, BuildKey());
    ASSERT_TRUE(config) << config.error().What();
    EXPECT_EQ(*config, Sample());
  }
}

TEST(TokenTest, EveryAlteredByteFailsAuthentication) {
  auto token = Seal(ToJson(Sample()), BuildKey());
  ASSERT_TRUE(token);
  const std::string bytes = *base::Base64Decode(*token);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string altered = bytes;
    altered[i] = char(altered[i] ^ 0x01);
    auto opened = Open(base::Base64Encode(altered), BuildKey());
    ASSERT_FALSE(opened) << "byte " << i;
    EXPECT_EQ(opened.error().What(), "cannot open the config token: cipher: message authentication failed");
  }
  // Cut short by one byte.
  EXPECT_FALSE(Open(base::Base64Encode(bytes.substr(0, bytes.size() - 1)), BuildKey()));
  // Another key.
  std::vector<uint8_t> other(32, 7);
  EXPECT_FALSE(Open(*token, other));
}

TEST(TokenTest, ShortOrNotBase64IsOneError) {
  auto short_token = Open(base::Base64Encode(std::string(27, 'x')), BuildKey());
  auto not_base64 = Open("not base64!", BuildKey());
  ASSERT_FALSE(short_token);
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(short_token.error().What(), not_base64.error().What());
  EXPECT_EQ(short_token.error().Cause(), nullptr);

  // 28 bytes pass the length check: a seal of the empty text opens, then fails as JSON.
  auto empty = Seal("", BuildKey());
  ASSERT_TRUE(empty);
  EXPECT_EQ(base::Base64Decode(*empty)->size(), 28u);
  EXPECT_TRUE(Open(*empty, BuildKey()));
  EXPECT_FALSE(OpenLaunchConfig(*empty, BuildKey()));
  EXPECT_FALSE(Open(base::Base64Encode(std::string(28, 'x')), BuildKey()));

  std::vector<uint8_t> bad_key(20, 1);
  auto refused = Open(*empty, bad_key);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Cause(), nullptr);
}

}  // namespace
}  // namespace launchtoken
