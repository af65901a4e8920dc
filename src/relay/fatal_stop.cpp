// The program's one fatal stop for a missing file.
#include "front/console.h"
#include "platform/dos.h"
#include "relay/relay_config.h"

void FatalNotFound() {
  // The callers leave the console in the middle of a line: the empty line ends it.
  SayLineEnd();
  SayLine("Fatal File Not Found Error!");
  DosExit(1);
}
