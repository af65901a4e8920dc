// parlowen-check: whether a node is set up for parlowen's runs.
#include "check/check.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  return CheckMain();
}
