// A look at the X server from the test's side, apart from the code under
// test: plants coloured windows, sets resources, reads windows' frames,
// properties and the pointer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/wait_until.h"

namespace x11test {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Box&, const Box&) = default;
};

struct PointerState {
  int x = 0;
  int y = 0;
  bool left_down = false;
};

class Probe {
 public:
  // Opens $DISPLAY; null when it cannot.
  static std::unique_ptr<Probe> Open();
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // An unmanaged window filled with `rgb` (0xRRGGBB), mapped on top.
  unsigned long PlantColour(Box box, uint32_t rgb);
  void Destroy(unsigned long window);

  // Sets Xft.dpi in the root's resources, or removes them (nullopt).
  void SetXftDpi(std::optional<int> dpi);

  // The root's child windows (top-level and unmanaged), any depth down to
  // the clients under a window manager's frames, whose title is `title`.
  std::vector<unsigned long> WindowsTitled(const std::string& title);
  // The outer rectangle of the top-level window that holds `window`
  // (its frame under a window manager), border included.
  Box OuterBox(unsigned long window);
  bool Exists(unsigned long window);
  bool Viewable(unsigned long window);
  bool OverrideRedirect(unsigned long window);
  // Atoms of _NET_WM_STATE by name, e.g. "_NET_WM_STATE_MAXIMIZED_VERT".
  bool HasState(unsigned long window, const std::string& state);
  // A 32-bit CARDINAL property, if set.
  std::optional<unsigned long> Cardinal(unsigned long window, const std::string& property);
  // WM_CLASS's first part.
  std::string ClassName(unsigned long window);
  // Sends a WM_DELETE_WINDOW request, as a window manager's close does.
  void RequestClose(unsigned long window);
  // Minimizes a managed window (ICCCM iconify request).
  void Iconify(unsigned long window);

  // The root's child at the top of the stack.
  unsigned long TopOfStack();

  PointerState Pointer();
  void WarpPointer(int x, int y);

 private:
  Probe() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

using base::testing::WaitUntil;

}  // namespace x11test
