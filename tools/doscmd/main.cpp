// doscmd, the command interpreter that COMSPEC names: "doscmd /c LINE" runs one command.
#include "doscmd/interpreter.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  // The command's paths are resolved as of one moment (a program it runs ends the moment's
  // checks): the directories of the program lookup are checked once.
  DosBeginOneMoment();
  const int status = doscmd::RunDoscmd(argc - 1, argv + 1);
  DosEndOneMoment();
  DosExit(status);
}
