// Placeholder: the split stand-in replaces this file.
#include <cstdio>

int main() {
  std::fputs("split is not built yet.\n", stderr);
  return 1;
}
