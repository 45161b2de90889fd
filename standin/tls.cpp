/*
 * Keeps a small certificate authority on disk together with a server certificate it has signed,
 * both with P-256 keys. EnsureTlsFiles loads the stored pairs and replaces one that is missing,
 * unreadable or mismatched, or a server certificate that no longer fits. The CA comes first
 * because its key both checks and signs the server certificate; a new CA thus makes the old server
 * certificate fail its check and be replaced in the same call. The helpers report failure as null
 * or false, which EnsureTlsFiles turns into an error text.
 */
#include "standin/tls.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace standin {

namespace {

// These deleters let unique_ptr own the C handles, so the many early returns below release them.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

constexpr long kDay = 24 * 60 * 60;

bool IsIpAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the certificates from which "hash" and "keyid" values are computed, so
  // the subject's public key must be set before this is called.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked.
  X509_EXTENSION_free(ext);
  return ok;
}

bool RandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // The first byte is the most significant, and DER integers are signed: clearing its top bit
  // turns 0xff into 0x7f, and the serial fits in 16 bytes.
  bytes[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (bn == nullptr) return false;
  bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

Key NewKey() { return Key(EVP_EC_gen("P-256")); }

// Writes the certificate when there is one, otherwise the key; callers pass exactly one of the
// two.
base::Status WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  // Written beside the target, then renamed: a crash never leaves half a file.
  const std::string tmp = path + ".tmp";
  {
    std::unique_ptr<FILE, FileClose> f(std::fopen(tmp.c_str(), "wb"));
    if (!f) return base::Fail(fmt::format("cannot write {}", tmp));
    // The mode is narrowed before any key bytes are written, and the rename carries it over to the
    // final file.
    if (key != nullptr) ::fchmod(::fileno(f.get()), 0600);
    bool ok = cert != nullptr ? PEM_write_X509(f.get(), cert) == 1
                              : PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Flushing brings out write errors, such as a full disk, that buffering would hide, before the
    // rename replaces a good file.
    if (!ok || std::fflush(f.get()) != 0) return base::Fail(fmt::format("cannot write {}", tmp));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return base::Fail(fmt::format("cannot rename {}: {}", tmp, ec.message()));
  return base::Ok();
}

// A missing file and an unparsable one both give null, and the caller answers either by making a
// new pair.
Cert ReadCert(const std::string& path) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  if (!f) return nullptr;
  return Cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

Key ReadKey(const std::string& path) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  if (!f) return nullptr;
  return Key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

// A null `issuer` makes a self-signed CA, for which `issuer_key` must be the certificate's own
// key; `hosts` matters just for server certificates.
Cert MakeCert(const std::string& common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, long days,
              const std::vector<std::string>& hosts) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  if (!RandomSerial(cert.get())) return nullptr;
  // Starts an hour in the past, so a client whose clock runs slightly behind still accepts a new
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("brindlework stand-in"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (issuer == nullptr) {
    // With pathlen:0 the CA can sign end certificates but no further CAs. Its subject key
    // identifier is what "keyid:always" below copies; without it that extension could not be
    // built.
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    std::string san;
    for (const std::string& host : hosts) {
      if (!san.empty()) san += ",";
      san += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
    }
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, san) &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Whether `cert` is signed by `ca`, valid for at least another day and names
// every host.
bool ServerCertFits(X509* cert, X509* ca, EVP_PKEY* ca_key, const std::vector<std::string>& hosts) {
  (void)ca;
  if (X509_verify(cert, ca_key) != 1) return false;
  time_t soon = time(nullptr) + kDay;
  // X509_cmp_time returns 0 on an error, so an unreadable end date is treated like one that comes
  // too soon.
  if (X509_cmp_time(X509_get0_notAfter(cert), &soon) <= 0) return false;
  for (const std::string& host : hosts) {
    int rc = IsIpAddress(host) ? X509_check_ip_asc(cert, host.c_str(), 0)
                               : X509_check_host(cert, host.c_str(), host.size(), 0, nullptr);
    if (rc != 1) return false;
  }
  return true;
}

}  // namespace

base::Result<TlsFiles> EnsureTlsFiles(const std::string& dir, const std::vector<std::string>& extra_hosts) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return base::Fail(fmt::format("cannot create {}: {}", dir, ec.message()));
  ::chmod(dir.c_str(), 0700);

  // The address stands first because hosts.front() becomes the server certificate's common name.
  std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
  for (const std::string& h : extra_hosts) {
    if (!h.empty() && std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
  }

  TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server-key.pem"};
  const std::string ca_key_file = dir + "/ca-key.pem";

  Cert ca = ReadCert(files.ca_file);
  Key ca_key = ReadKey(ca_key_file);
  if (!ca || !ca_key || X509_check_private_key(ca.get(), ca_key.get()) != 1) {
    ca_key = NewKey();
    if (!ca_key) return base::Fail("cannot make the CA key");
    ca = MakeCert("brindlework stand-in CA", ca_key.get(), nullptr, ca_key.get(), 3650, {});
    if (!ca) return base::Fail("cannot sign the CA certificate");
    // Each rename is atomic but the pair is not. If the run stops between the two writes, the new
    // key does not match the old certificate, and the next start makes both again.
    if (auto s = WritePem(ca_key_file, nullptr, ca_key.get()); !s) return base::Fail(s.error());
    if (auto s = WritePem(files.ca_file, ca.get(), nullptr); !s) return base::Fail(s.error());
  }

  Cert cert = ReadCert(files.cert_file);
  Key key = ReadKey(files.key_file);
  // The order of the tests matters: ServerCertFits is reached just when both files were read and
  // belong together.
  if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1 ||
      !ServerCertFits(cert.get(), ca.get(), ca_key.get(), hosts)) {
    key = NewKey();
    if (!key) return base::Fail("cannot make the server key");
    cert = MakeCert(hosts.front(), key.get(), ca.get(), ca_key.get(), 365, hosts);
    if (!cert) return base::Fail("cannot sign the server certificate");
    if (auto s = WritePem(files.key_file, nullptr, key.get()); !s) return base::Fail(s.error());
    if (auto s = WritePem(files.cert_file, cert.get(), nullptr); !s) return base::Fail(s.error());
  }
  return files;
}

}  // namespace standin
