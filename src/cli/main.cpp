#include <cstdio>

int main() {
  std::fputs("usage: tidelantern-cli [--settings FILE] [--json] COMMAND [ARGUMENTS]\n", stderr);
  return 2;
}
