// Placeholder: the recvzip stand-in replaces this file.
#include <cstdio>

int main() {
  std::fputs("recvzip is not built yet.\n", stderr);
  return 1;
}
