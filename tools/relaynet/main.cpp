// Placeholder: the relaynet stand-in replaces this file.
#include <cstdio>

int main() {
  std::fputs("relaynet is not built yet.\n", stderr);
  return 1;
}
