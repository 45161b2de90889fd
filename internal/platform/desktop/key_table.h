// The key codes a desktop key press accepts: Windows virtual-key codes,
// which macros carry, mapped to the input layer's key names.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace platform::desktop {

// The fixed error of a code outside the table; the conversion error wraps it.
const base::Error& ErrUnsupportedKeyCode();

// The key name of `code`: the named keys, "0" to "9" for 48 to 57 and "A"
// to "Z" for 65 to 90. Any other code fails with "key conversion error:
// unsupported key code: <code>".
base::Result<std::string> KeyNameForCode(int64_t code);

}  // namespace platform::desktop
