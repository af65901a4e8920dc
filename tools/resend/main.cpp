// parlowen-resend: sends again the parts of a file that a destination lacks.
#include "platform/dos.h"
#include "resend/resend.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  // Through DosExit, as every other end of the tool: it also ends the run's lock.
  DosExit(ResendMain());
}
