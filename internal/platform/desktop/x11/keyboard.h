// Typing and key taps through XTest. A character or key that the keyboard
// layout lacks is typed through spare key codes (ones without symbols):
// all the text's missing characters are bound in one batch before typing
// and unbound only after the key pause, since a client reads the mapping
// when it handles the events, which may be after we sent them; rebinding a
// code per character would let it read a later character's symbol.
#pragma once

#include <string_view>

#include "base/error.h"

namespace platform::desktop::x11 {

// Types UTF-8 text as character key events (down, up) with no pause
// between characters, then waits the key pause once. An empty text only
// waits the pause. A text with more distinct missing characters than there
// are spare key codes is typed in batches, each followed by the pause.
base::Status TypeText(std::string_view text);

// Taps a named key (see KeyForName): key down for Shift when the name is an
// upper-case letter and for the key, 3 ms, key up for Shift and then the
// key; then the key pause.
base::Status TapKey(std::string_view name);

}  // namespace platform::desktop::x11
