// The stand-in's own certificate authority: on first start a CA and a server
// certificate signed by it are made with OpenSSL and kept under the data
// folder's "tls" folder; later starts reuse them. Clients trust the server by
// naming "ca.pem" as their CA file; certificate checks stay on.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace standin {

struct TlsFiles {
  std::string ca_file;      // PEM, what clients trust
  std::string cert_file;    // the server's certificate (PEM)
  std::string key_file;     // the server's private key (PEM, mode 0600)
};

// Makes what is missing under `dir` (created with mode 0700): the CA (ten
// years) and a server certificate (one year) for `hosts` (IP addresses or
// DNS names; 127.0.0.1 and localhost are always included). A server
// certificate that no longer verifies against the CA, expires within a day
// or lacks one of the hosts is made anew with the same CA.
base::Result<TlsFiles> EnsureTlsFiles(const std::string& dir, const std::vector<std::string>& hosts);

}  // namespace standin
