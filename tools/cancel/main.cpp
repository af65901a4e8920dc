// parlowen-cancel: ends a staged transfer that this node set up.
#include "cancel/cancel.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  // Through DosExit, as every other end of the tool: it also ends the run's lock.
  DosExit(CancelMain());
}
