// split.exe: cuts a file into part files.
#include "common/tool_io.h"
#include "platform/dos.h"
#include "split/split.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  KeepConsoleLinesInTheLog();
  return SplitMain();
}
