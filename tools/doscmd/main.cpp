// Placeholder: the doscmd stand-in replaces this file.
#include <cstdio>

int main() {
  std::fputs("doscmd is not built yet.\n", stderr);
  return 1;
}
