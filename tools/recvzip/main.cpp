// recvzip.exe: the relay tool of the simulated network.
#include "common/tool_io.h"
#include "platform/dos.h"
#include "recvzip/recvzip.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  KeepConsoleLinesInTheLog();
  // One run's paths are resolved as of one moment: its directories are checked once.
  DosBeginOneMoment();
  const int status = RecvzipMain();
  DosEndOneMoment();
  return status;
}
