#include <cstdio>

int main() {
  std::puts("vellicor-panel: host not built yet");
  return 0;
}
