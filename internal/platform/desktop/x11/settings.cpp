#include "internal/platform/desktop/x11/settings.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::desktop::x11 {
namespace {

std::atomic<int> g_selected_display{-1};
std::atomic<int> g_mouse_pause{0};
std::atomic<int> g_key_pause{0};

}  // namespace

int SelectedDisplay() { return g_selected_display.load(); }
void SetSelectedDisplay(int index) { g_selected_display.store(index); }
int MousePause() { return g_mouse_pause.load(); }
void SetMousePause(int ms) { g_mouse_pause.store(ms); }
int KeyPause() { return g_key_pause.load(); }
void SetKeyPause(int ms) { g_key_pause.store(ms); }

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform::desktop::x11
