// Standard base64 (RFC 4648 section 4: "+" and "/", "=" padding), as the
// programs' tokens, image payloads and bridge values carry it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

std::string Base64Encode(std::string_view bytes);

// URL-safe base64 (RFC 4648 section 5: "-" and "_"), with "=" padding or
// without (as PKCE and JWTs carry it).
std::string Base64Url(std::string_view bytes, bool padding);

// Padding is required and must be canonical; carriage returns and line
// feeds are skipped; anything else outside the alphabet fails with
// "illegal base64 data".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace base
