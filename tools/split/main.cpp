// split.exe: cuts a file into part files.
#include "common/tool_io.h"
#include "platform/dos.h"
#include "split/split.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  KeepConsoleLinesInTheLog();
  // One run's paths are resolved as of one moment: its directories are checked once.
  DosBeginOneMoment();
  const int status = SplitMain();
  DosEndOneMoment();
  return status;
}
