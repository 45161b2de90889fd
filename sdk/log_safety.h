// What of a request or answer body the log may show. Bodies can carry
// passwords, one-time codes and tokens (and pre-signed addresses carry
// credentials in their query), and the log goes to a file and to error
// reports: values under keys that name a secret are replaced, and every
// address loses its query and user info.
#pragma once

#include <string>
#include <string_view>

namespace sdk {

// Keys compared without letter case, "_" and "-": "code", "otp",
// "authorization", and any key containing "password", "token" or "secret".
bool IsSecretKey(std::string_view key);

// The body for a log line: JSON with secrets replaced by "[REDACTED]" and
// addresses redacted, written compactly; other text with addresses redacted.
std::string SafeBodyForLog(std::string_view body);

inline constexpr std::string_view kRedacted = "[REDACTED]";

}  // namespace sdk
