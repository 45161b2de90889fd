// Screen capture from the root window.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "internal/platform/desktop/x11/displays.h"

namespace platform::desktop::x11 {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top down, 4 bytes a pixel, alpha 255
};

// The pixels of `rect` on the virtual desktop. Fails with "Capture image
// not found." when the server gives no image (a rectangle outside the
// screen, a lost connection).
base::Result<Image> CaptureRect(Rect rect);

// The rectangle a capture of the selected display takes: with one display,
// or with display 0 or -1 selected, the primary display; with several
// displays and display 1 or more selected, the whole virtual desktop. There
// is no scaling: X does not virtualise pixels for DPI.
base::Result<Rect> CaptureArea();

// CaptureRect of CaptureArea.
base::Result<Image> CaptureScreen();

}  // namespace platform::desktop::x11
