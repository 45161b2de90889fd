// A throw-away certificate for loopback HTTPS fakes: clients trust it by
// naming the certificate file as their CA file.
#pragma once

#include <string>

#include "base/error.h"

namespace fakes {

struct TlsCert {
  std::string cert_file;  // PEM certificate, also the CA file for clients
  std::string key_file;   // PEM private key
};

// Writes a self-signed certificate valid for 127.0.0.1 and localhost for a
// day, and its key, as "cert.pem" and "key.pem" in the existing folder `dir`.
base::Result<TlsCert> WriteSelfSignedCert(const std::string& dir);

}  // namespace fakes
