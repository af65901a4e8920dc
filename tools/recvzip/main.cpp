// recvzip.exe: the relay tool of the simulated network.
#include "platform/dos.h"
#include "recvzip/recvzip.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  return RecvzipMain();
}
