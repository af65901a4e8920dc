// parlowen-status: where each transfer of a node stands.
#include "platform/dos.h"
#include "status/status.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  return StatusMain();
}
