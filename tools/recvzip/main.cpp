// recvzip.exe: the relay tool of the simulated network.
#include "common/tool_io.h"
#include "platform/dos.h"
#include "recvzip/recvzip.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  KeepConsoleLinesInTheLog();
  return RecvzipMain();
}
