// The pointer and its left button, driven through XTest as if by the user.
#pragma once

#include "base/error.h"

namespace platform::desktop::x11 {

// Moves the pointer to (x, y) measured from the top-left corner of the
// virtual desktop (of the primary display when it is the only one), then
// waits the mouse pause. The point is neither offset by the selected
// display nor scaled.
base::Status MovePointer(int x, int y);

// Left button down, 5 ms, up; then the mouse pause.
base::Status ClickLeft();

// Left button down or up, without a pause.
base::Status ToggleLeft(bool down);

}  // namespace platform::desktop::x11
