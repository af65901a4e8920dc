// The program's one fatal stop for a missing file.
#include "relay/fatal_stop.h"

#include "core/console.h"
#include "core/log.h"
#include "platform/dos.h"

void FatalNotFound() {
  // The callers leave the console in the middle of a line: the empty line ends it.
  SayLineEnd();
  SayLine("Fatal File Not Found Error!");
  DosExit(1);
}

void FatalNotFoundBecause(const Joined& cause) {
  LogStopCause(cause);
  FatalNotFound();
}
