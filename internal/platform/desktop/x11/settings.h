// The input layer's process-wide settings: the selected display and the
// pauses after pointer and key actions. One value each for the whole
// process, shared by the desktop device and the display functions; every
// read and write is atomic and none takes a lock.
#pragma once

namespace platform::desktop::x11 {

// -1 (none selected) until set.
int SelectedDisplay();
void SetSelectedDisplay(int index);

// Milliseconds; 0 until set.
int MousePause();
void SetMousePause(int ms);
int KeyPause();
void SetKeyPause(int ms);

// Sleeps for a pause of `ms` milliseconds (none when 0 or less).
void SleepMs(int ms);

}  // namespace platform::desktop::x11
