// doscmd, the command interpreter that COMSPEC names: "doscmd /c LINE" runs one command.
#include "doscmd/interpreter.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  DosExit(doscmd::RunDoscmd(argc - 1, argv + 1));
}
