#include "pkg/launchtoken/token.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/base64.h"
#include "launch_token_key.h"

namespace launchtoken {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The most recent OpenSSL error as text (the queue is cleared).
std::string OpenSslError(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

const EVP_CIPHER* CipherFor(Key key) {
  switch (key.size()) {
    case 16:
      return EVP_aes_128_gcm();
    case 24:
      return EVP_aes_192_gcm();
    case 32:
      return EVP_aes_256_gcm();
    default:
      return nullptr;
  }
}

}  // namespace

Key BuildKey() { return Key(generated::kKey.data(), generated::kKey.size()); }

base::Result<std::string> SealWithNonce(std::string_view plaintext, Key key,
                                        std::span<const uint8_t, kNonceSize> nonce) {
  const EVP_CIPHER* cipher = CipherFor(key);
  if (cipher == nullptr) return base::Fail(fmt::format("invalid key size {}", key.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return base::Fail(OpenSslError("cannot create cipher context"));
  std::string out(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce.begin(), nonce.end(), o);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        int(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + kNonceSize + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), o + kNonceSize + plaintext.size()) != 1) {
    return base::Fail(OpenSslError("encryption failed"));
  }
  return base::Base64Encode(out);
}

base::Result<std::string> Seal(std::string_view plaintext, Key key) {
  std::array<uint8_t, kNonceSize> nonce{};
  if (RAND_bytes(nonce.data(), int(nonce.size())) != 1) {
    return base::Fail(fmt::format("cannot draw a nonce: {}", OpenSslError("random source failed")));
  }
  return SealWithNonce(plaintext, key, nonce);
}

base::Result<std::string> Open(std::string_view token, Key key) {
  auto bytes = base::Base64Decode(token);
  if (!bytes || bytes->size() < kNonceSize + kTagSize) {
    return base::Fail("config token is not valid base64 or is too short");
  }
  const EVP_CIPHER* cipher = CipherFor(key);
  if (cipher == nullptr) {
    return base::Fail(
        base::Error::Wrap("cannot create the cipher: ", base::Errorf("crypto/aes: invalid key size {}", key.size())));
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1) {
    return base::Fail(base::Error::Wrap("cannot create the GCM mode: ", base::Error(OpenSslError("unknown"))));
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
  const size_t sealed = bytes->size() - kNonceSize - kTagSize;
  std::string plain(sealed, '\0');
  int len = 0;
  std::array<unsigned char, kTagSize> tag;
  std::copy(b + kNonceSize + sealed, b + bytes->size(), tag.begin());
  const bool ok = EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), b) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, b + kNonceSize,
                                    int(sealed)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) {
    ERR_clear_error();
    return base::Fail(
        base::Error::Wrap("cannot open the config token: ", base::Error("cipher: message authentication failed")));
  }
  return plain;
}

base::Result<std::string> SealLaunchConfig(const LaunchConfig& config, Key key) {
  auto token = Seal(ToJson(config), key);
  if (!token) return base::Fail(base::Error::Wrap("failed to seal the launch configuration: ", token.error()));
  return token;
}

base::Result<LaunchConfig> OpenLaunchConfig(std::string_view token, Key key) {
  auto plain = Open(token, key);
  if (!plain) return base::Fail(plain.error());
  auto config = DecodeLaunchConfig(*plain);
  if (!config) return base::Fail(base::Error::Wrap("cannot decode the launch configuration: ", config.error()));
  return config;
}

}  // namespace launchtoken
