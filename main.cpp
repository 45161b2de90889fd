// brindlework: until the workbench's window exists, this starts the engine's
// diagnostic logger, writes the start-up line and exits.
#include <cstdio>

int main() {
  std::puts("brindlework: engine foundation only; the workbench window is not built yet");
  return 0;
}
