// Standard output, where the run-time error line goes: a file of its own, so that a program that
// writes to the console does not take this writer with it (a fuzz target has its own).
#include "platform/dos.h"
#include "platform/dos_posix_internal.h"

using namespace dosposix;

int DosStdoutWrite(const char* buf, int count) {
  return WriteAll(1, buf, count);
}
