#include "internal/platform/desktop/x11/capture.h"

#include <bit>

#include "internal/platform/desktop/x11/connection.h"
#include "internal/platform/desktop/x11/settings.h"
#include "internal/platform/desktop/x11/xlib.h"

namespace platform::desktop::x11 {
namespace {

base::Error NotFound() { return base::Error("Capture image not found."); }

// One colour channel of a pixel, scaled to 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  unsigned long value = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
  return static_cast<uint8_t>(value * 255 / ((1ul << bits) - 1));
}

void ToRgba(XImage& xi, Image& out) {
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  bool fast = xi.bits_per_pixel == 32 && xi.byte_order == LSBFirst && xi.red_mask == 0xFF0000 &&
              xi.green_mask == 0xFF00 && xi.blue_mask == 0xFF;
  uint8_t* dst = out.rgba.data();
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(xi.data) + static_cast<size_t>(y) * xi.bytes_per_line;
    for (int x = 0; x < out.width; ++x, dst += 4) {
      if (fast) {
        dst[0] = row[x * 4 + 2];
        dst[1] = row[x * 4 + 1];
        dst[2] = row[x * 4 + 0];
      } else {
        unsigned long pixel = XGetPixel(&xi, x, y);
        dst[0] = Channel(pixel, xi.red_mask);
        dst[1] = Channel(pixel, xi.green_mask);
        dst[2] = Channel(pixel, xi.blue_mask);
      }
      dst[3] = 255;
    }
  }
}

}  // namespace

base::Result<Image> CaptureRect(Rect rect) {
  if (rect.width <= 0 || rect.height <= 0) return base::Fail(NotFound());
  auto lease = LockShared();
  if (!lease) return base::Fail(NotFound());
  Connection& c = **lease;
  ErrorTrap trap(c);
  XImage* xi = XGetImage(c.display(), c.root(), rect.x, rect.y, static_cast<unsigned>(rect.width),
                         static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  if (xi == nullptr || !trap.Check()) {
    if (xi != nullptr) XDestroyImage(xi);
    return base::Fail(NotFound());
  }
  Image image;
  image.width = rect.width;
  image.height = rect.height;
  ToRgba(*xi, image);
  XDestroyImage(xi);
  return image;
}

base::Result<Rect> CaptureArea() {
  auto displays = Displays();
  if (!displays) return base::Fail(displays.error());
  int selected = SelectedDisplay();
  if (displays->size() > 1 && selected >= 1) return VirtualDesktop(*displays);
  return PrimaryBounds(*displays);
}

base::Result<Image> CaptureScreen() {
  auto area = CaptureArea();
  if (!area) return base::Fail(NotFound());
  return CaptureRect(*area);
}

}  // namespace platform::desktop::x11
