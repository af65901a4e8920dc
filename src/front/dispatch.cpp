// Placeholder: start-up and the command-line front end replace this file.
#include "front/dispatch.h"

#include "platform/dos.h"

int ProgramMain(int argc, char** argv) {
  DosStartUp(argc, argv);
  static const char kLine[] = "Parlowen is not built yet.\r\n";
  DosConsoleWrite(kLine, sizeof kLine - 1);
  return 1;
}
