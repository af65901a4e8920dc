// Placeholder until this mode is built: says so and ends with a non-zero status, never a
// pretended success.
#include "send/next_part.h"

#include "platform/dos.h"

void SendNextPart() {
  static const char kLine[] = "This mode is not available yet.\r\n";
  DosConsoleWrite(kLine, sizeof kLine - 1);
  DosExit(2);
}
