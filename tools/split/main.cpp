// split.exe: cuts a file into part files.
#include "platform/dos.h"
#include "split/split.h"

int main(int argc, char** argv) {
  DosStartUp(argc, argv);
  return SplitMain();
}
