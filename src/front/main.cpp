#include "front/dispatch.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  // Through DosExit, as every other end of the program: it also ends the run's lock.
  DosExit(ProgramMain(argc, argv));
}
