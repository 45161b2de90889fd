// Standard base64 (RFC 4648 alphabet, with padding) decoding.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace imageutils {

// Line breaks ("\r", "\n") are skipped; any other character outside the
// alphabet, misplaced padding or a short final group fails with
// "illegal base64 data at input byte <offset>".
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace imageutils
