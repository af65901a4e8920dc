// Placeholder: the POSIX implementation of the DOS services replaces this file.
#include <cstdlib>

#include "platform/dos.h"

void DosStartUp(int, char**) {}
void DosExit(int status) {
  std::_Exit(status);
}
int DosConsoleWrite(const char*, int) {
  return 0;
}
